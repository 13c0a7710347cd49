#pragma once

// Measurements of the program from outside: how long the start takes to the first frame on
// screen, and how many frames (and pixels) the scene draws while a script drives it.

#include <QStringList>

class QApplication;

namespace zev {

class MainWindow;

// Milliseconds since the process was started (the kernel's start time of this process, so the
// loading of the shared libraries before main counts too; 1 / CLK_TCK resolution for that part).
double MsSinceProcessStart();
// Notes the time main was entered, which --measure-start prints beside the first frame's.
void MarkMainEntered();

// Removes the measurement switches from args and returns which one was given:
// "" none, "scene" (--measure-start), "bare" (--measure-start=bare).
QString TakeMeasureStartSwitch(QStringList& args);

// --measure-start: prints the time to the first frame presented and ends the process there.
void ExitAfterFirstFrame(MainWindow& window);

// --measure-start=bare: the floor for the above, a window with a GL context that presents one
// cleared frame, without any of the program.
int MeasureBareFirstFrame();

// With ZEV_FRAME_STATS set, SIGUSR1 prints the frames drawn so far (whole and in part) and the
// pixels they covered to standard error, for scripts that count frames per key.
void InstallFrameStats(MainWindow& window);

} // namespace zev
