#pragma once
// Background work that would compete with the first windows for the processor and
// memory (loading the synthesizer) waits until a backend has put them on the screen.
// Without a backend that holds it back, nothing waits.
namespace platform {

// Called by a backend before it makes the first windows.
void holdUntilFirstShow();
// Called once the first windows are shown, or when the backend goes without showing any.
void firstShowDone();
// Returns when no backend holds the work back, or after a few seconds at the most.
void waitForFirstShow();

}  // namespace platform
