// What assistive technologies (screen readers, through AT-SPI on Linux) are
// told about the form windows.
#pragma once

// Describes every plain top-level widget, which is what a form window is, as
// a window named by its title; its children stay the buttons. Call once the
// GUI application object exists, before the first form window is created;
// calling it again changes nothing.
void InstallFormAccessibility();
