#!/usr/bin/env bash
# Lists the DLLs and functions a Windows program imports (objdump -p of the
# MinGW-w64 binutils) and fails on a DLL that not every Windows from 7 on
# carries, or on a function that Windows 7 does not export. Functions newer
# than that are looked up at run time (GetProcAddress), never imported.
#   CheckImports.sh OBJDUMP PROGRAM.exe            the check
#   CheckImports.sh OBJDUMP GOOD.exe --refuses BAD.exe FUNCTION
#       the check itself tried: GOOD passes, BAD fails naming FUNCTION
set -euo pipefail

# The DLLs of every Windows from 7 on (lower case).
allowed_dlls=" kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll shell32.dll comctl32.dll
  winmm.dll ole32.dll oleaut32.dll uxtheme.dll dwmapi.dll ntdll.dll shlwapi.dll version.dll
  imm32.dll comdlg32.dll ws2_32.dll "
allowed_dlls=" $(echo $allowed_dlls) "

# Functions that Windows 7 does not export, by DLL: the DPI family of 8.1 and
# 10, and what else a program of this kind might reach for. Windows 7 without
# updates is the measure (AddDllDirectory came only with an update).
newer_functions=(
  # user32, Windows 8 and later
  user32.dll:GetDpiForWindow user32.dll:GetDpiForSystem user32.dll:GetSystemDpiForProcess
  user32.dll:SetProcessDpiAwarenessContext user32.dll:SetThreadDpiAwarenessContext
  user32.dll:GetThreadDpiAwarenessContext user32.dll:GetWindowDpiAwarenessContext
  user32.dll:AreDpiAwarenessContextsEqual user32.dll:GetAwarenessFromDpiAwarenessContext
  user32.dll:GetDpiFromDpiAwarenessContext user32.dll:IsValidDpiAwarenessContext
  user32.dll:EnableNonClientDpiScaling user32.dll:GetSystemMetricsForDpi
  user32.dll:AdjustWindowRectExForDpi user32.dll:SystemParametersInfoForDpi
  user32.dll:LogicalToPhysicalPointForPerMonitorDPI user32.dll:PhysicalToLogicalPointForPerMonitorDPI
  user32.dll:SetThreadDpiHostingBehavior user32.dll:GetDialogDpiChangeBehavior
  user32.dll:SetDialogDpiChangeBehavior user32.dll:SetDialogControlDpiChangeBehavior
  user32.dll:InheritWindowMonitor user32.dll:EnableMouseInPointer user32.dll:GetPointerType
  user32.dll:GetPointerInfo user32.dll:SetDisplayAutoRotationPreferences
  user32.dll:GetDisplayAutoRotationPreferences user32.dll:GetCurrentInputMessageSource
  # kernel32, Windows 8 and later (or a Windows 7 update)
  kernel32.dll:GetSystemTimePreciseAsFileTime kernel32.dll:CreateFile2
  kernel32.dll:GetCurrentThreadStackLimits kernel32.dll:SetThreadDescription
  kernel32.dll:GetThreadDescription kernel32.dll:SetDefaultDllDirectories
  kernel32.dll:AddDllDirectory kernel32.dll:RemoveDllDirectory kernel32.dll:WaitOnAddress
  kernel32.dll:WakeByAddressSingle kernel32.dll:WakeByAddressAll kernel32.dll:GetOverlappedResultEx
  kernel32.dll:PrefetchVirtualMemory kernel32.dll:SetProcessMitigationPolicy
  kernel32.dll:GetProcessMitigationPolicy kernel32.dll:CreateFileMappingFromApp
  kernel32.dll:DiscardVirtualMemory kernel32.dll:OfferVirtualMemory kernel32.dll:ReclaimVirtualMemory
  kernel32.dll:VirtualAlloc2 kernel32.dll:MapViewOfFile3 kernel32.dll:InitializeSynchronizationBarrier
  kernel32.dll:EnterSynchronizationBarrier kernel32.dll:DeleteSynchronizationBarrier
  kernel32.dll:GetFirmwareType kernel32.dll:IsWow64Process2 kernel32.dll:GetSystemCpuSetInformation
  kernel32.dll:SetThreadInformation kernel32.dll:GetThreadInformation kernel32.dll:GetProcessInformation
  kernel32.dll:SetProcessInformation kernel32.dll:GetCurrentPackageFullName
  kernel32.dll:GetCurrentPackageId kernel32.dll:QueryInterruptTime kernel32.dll:QueryInterruptTimePrecise
  kernel32.dll:QueryUnbiasedInterruptTimePrecise kernel32.dll:CreateRemoteThreadEx2
  # gdi32 and others, Windows 8 and later
  gdi32.dll:D3DKMTGetDWMVerticalBlankEvent gdi32.dll:D3DKMTQueryAdapterInfo
  dwmapi.dll:DwmRenderGesture dwmapi.dll:DwmTetherContact dwmapi.dll:DwmShowContact
  uxtheme.dll:GetThemeBitmap uxtheme.dll:OpenThemeDataForDpi uxtheme.dll:OpenThemeDataEx
)

# "dll:function" for every import of $2, one a line, DLL names in lower case.
imports() {
  "$1" -p "$2" | awk '
    /^\tDLL Name: / { dll = tolower($3); print dll ":"; next }
    /^$/ { dll = ""; next }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]/ { print dll ":" $3 }'
}

check() {
  local objdump="$1" exe="$2" failed=0 line dll fn entry
  local -A newer=()
  for entry in "${newer_functions[@]}"; do newer[$entry]=1; done
  local listed
  listed=$(imports "$objdump" "$exe")
  if [ -z "$listed" ]; then
    echo "$exe: no import table found" >&2
    return 1
  fi
  echo "$exe imports:"
  while IFS= read -r line; do
    dll="${line%%:*}" fn="${line#*:}"
    if [ -z "$fn" ]; then
      echo "  $dll"
      case "$allowed_dlls" in
        *" $dll "*) ;;
        *) echo "    NOT ON EVERY WINDOWS FROM 7 ON: $dll" >&2; failed=1 ;;
      esac
      continue
    fi
    echo "    $fn"
    if [ -n "${newer[$dll:$fn]:-}" ] || [ -n "${newer[$dll:${fn%[AW]}]:-}" ]; then
      echo "    NEWER THAN WINDOWS 7: $dll $fn (look it up at run time instead)" >&2
      failed=1
    fi
  done <<<"$listed"
  return $failed
}

if [ $# -eq 2 ]; then
  check "$1" "$2"
elif [ $# -eq 5 ] && [ "$3" = --refuses ]; then
  check "$1" "$2" >/dev/null
  if out=$(check "$1" "$4" 2>&1 >/dev/null); then
    echo "$4 passed the check, but it imports $5" >&2
    exit 1
  fi
  grep -q "NEWER THAN WINDOWS 7: [a-z0-9]*\.dll $5 " <<<"$out" || {
    echo "$4 failed the check, but not for $5:" >&2; echo "$out" >&2; exit 1; }
  echo "the check passes $2 and refuses $4 for $5"
else
  echo "usage: CheckImports.sh OBJDUMP PROGRAM.exe [--refuses BAD.exe FUNCTION]" >&2
  exit 2
fi
