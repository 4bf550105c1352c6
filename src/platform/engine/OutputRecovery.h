// What the engine does when its output's device or sound server goes away: the output reports
// it from its own thread (reportOutputLost, AudioOutput.h), and at the start of its next call
// the logic thread holds every playing stream paused where it was heard at the loss, closes
// the lost output and puts a held output in its place, an output of no device whose lock is a
// plain mutex, so that every call goes on working. A thread of the engine meanwhile opens an
// output again by the same choice as BASS_Init, about once a second; the logic thread takes
// it at its next call, idle, the streams starting their runs afresh where they are held. A move
// (reportOutputMoved: the system's default device changed) goes the same way, except that the
// streams it held play on by themselves once the new output is taken.
// Internal to the engine's core; every function here runs on the logic thread.
// Part of the audio engine (platform/engine): may use the system twins, never the window kit.
#pragma once

namespace engine_state {

/* at the start of every call that reaches the output: takes in a loss or an output opened
   again; a relaxed atomic load when neither is pending */
void followOutput();
/* true while the output in use is the held one (the lost output is not replaced yet) */
bool outputHeld();
/* at BASS_Free, before the output is closed: stops and joins the reopening thread and closes
   an output it opened that the engine has not taken */
void endOutputRecovery();

}  // namespace engine_state
