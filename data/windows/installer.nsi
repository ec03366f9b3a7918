; The quadfill installer: for all users, in Program Files, the 64-bit program
; on 64-bit Windows and the 32-bit one elsewhere, with a Start-menu entry and
; an uninstaller listed among the installed programs. Installing over an
; earlier version replaces it in its folder; /S installs silently. It speaks
; Russian where the system's language is Russian, English elsewhere, and
; shows the program's own icon.
; tools/package windows builds it with makensis and these definitions:
;   VERSION   the project's version, three numbers
;   X86EXE    the 32-bit quadfill.exe
;   X64EXE    the 64-bit quadfill.exe
;   ICON      the program's icon (quadfill.ico)
;   README    README.txt
;   LICENSE   LICENSE.txt
;   OUTFILE   the installer to write
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\quadfill"
; The class of the program's main window.
!define PROGRAM_CLASS "quadfill.form"

Name "quadfill ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\quadfill"
BrandingText "quadfill ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "quadfill"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "quadfill ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 quadfill maintainers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The installer runs elevated; the program is started as the desktop's own
; user instead, by the shell that already runs for that user.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgramAsDesktopUser
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one for every other system language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString ProgramRunning ${LANG_ENGLISH} \
  "quadfill is running. Close it and try again, or cancel to leave everything as it is."
LangString ProgramRunning ${LANG_RUSSIAN} \
  "Программа quadfill запущена. Закройте её и повторите попытку или отмените, чтобы оставить всё как есть."

; Asks every window of the program installed in $INSTDIR to close, as its
; close box does, and waits until its file is free, for up to five seconds;
; if it is still in use (a program that does not close, or one started from
; another path to the same file), asks the user to close it: Retry tries
; again, Cancel (and a silent run) stops with nothing changed. Windows keeps
; a running program's file from being written or deleted, so a file opened
; for writing is one that no running program holds.
!macro CLOSE_PROGRAM un
Function ${un}CloseProgram
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  retry:
    StrCpy $0 0
    windows:
      FindWindow $0 "${PROGRAM_CLASS}" "" 0 $0
      ${If} $0 <> 0
        System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r1) p .r2'
        StrCpy $3 ""
        ${If} $2 <> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN})'
          System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
        ${If} $3 == "$INSTDIR\quadfill.exe"
          SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
        ${EndIf}
        Goto windows
      ${EndIf}
    StrCpy $4 0
    free:
      IfFileExists "$INSTDIR\quadfill.exe" 0 done
      ClearErrors
      FileOpen $1 "$INSTDIR\quadfill.exe" a
      ${IfNot} ${Errors}
        FileClose $1
        Goto done
      ${EndIf}
      IntOp $4 $4 + 1
      ${If} $4 < 50
        Sleep 100
        Goto free
      ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
    Abort
  done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_PROGRAM ""
!insertmacro CLOSE_PROGRAM "un."

Section "-close the running program"
  Call CloseProgram
SectionEnd

; One of the two programs is installed, the other's section is unselected at
; start, so the space the directory page asks for is that of what is installed.
Section "-quadfill (64-bit)" ProgramX64
  SetOutPath "$INSTDIR"
  File "/oname=quadfill.exe" "${X64EXE}"
SectionEnd

Section "-quadfill (32-bit)" ProgramX86
  SetOutPath "$INSTDIR"
  File "/oname=quadfill.exe" "${X86EXE}"
SectionEnd

Section "-quadfill"
  SetOutPath "$INSTDIR"
  File "/oname=README.txt" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\quadfill.lnk" "$INSTDIR\quadfill.exe" "" "$INSTDIR\quadfill.exe" 0

  ; One entry among the installed programs, whatever version was there before.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "quadfill"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "quadfill maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quadfill.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of what is in the folder now, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $INSTDIR "$PROGRAMFILES64\quadfill"
    SectionSetFlags ${ProgramX86} 0
  ${Else}
    SectionSetFlags ${ProgramX64} 0
  ${EndIf}
  ; An installed version is replaced where it is.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function RunProgramAsDesktopUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\quadfill.exe"'
FunctionEnd

Function un.onInit
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseProgram
  Delete "$INSTDIR\quadfill.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\quadfill.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
