#pragma once
// The end of the process-wide singletons, in the order they depend on one
// another. Call it once main's work is done, before main returns, with the
// GL context still there (the session's textures are released here):
//   1. the global state: its event store is written into the user defaults
//      and the state is let go;
//   2. the standard user defaults: written to disk;
//   3. the logger: the crash reporter's sink is dropped (the reporter is not
//      a kit object and may be gone by then); lines still go to the other
//      targets.
// None of these singletons is destroyed by static destruction, so what runs
// after this (the exit of the process) cannot reach a singleton that is
// already gone. Calling it again does no harm; a singleton used after it is
// made again and stays until the process ends.
void QBShutdownSingletons();
