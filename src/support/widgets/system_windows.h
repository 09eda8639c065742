// Bringing windows forward and asking for the user's attention.
#pragma once

class QWidget;

// Closes open popups, restores a minimised window (maximised when it was),
// then shows, raises and activates it.
void raiseWindow(QWidget* window);
// Closes open popups and shows a hidden window; a visible one is restored
// from minimised only when restore is true, else left alone. The window is
// raised once the event loop runs.
void showWindow(QWidget* window, bool restore);
// Asks for attention until the application is activated; false for no window.
bool alertWindow(QWidget* window);
