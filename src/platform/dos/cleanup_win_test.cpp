// The console's handler as the system runs it: the control routine on a
// thread of its own, here started in this very process. (An event that ends
// the process is tested end to end, through tests/windows/ctrlevent.cpp.)
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/dos/cleanup.h"

namespace platform {
namespace {

// Runs the system's control routine for the event on a new thread, as the
// console does in each of its processes, and waits for it to end.
bool ran_control_routine(DWORD event) {
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 0, routine,
                               reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  const bool ended = WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return ended;
}

TEST(EndEventsTest, AnEventOnceTheExitHasRemovedTheFilesLeavesTheProcessToIt) {
  install_end_signals();
  remove_scratch_file();  // the exit path's part
  // The handler steps aside instead of ending the process beside the exit,
  // and gives the lock back (the second would wait for it for good).
  EXPECT_TRUE(ran_control_routine(CTRL_BREAK_EVENT));
  EXPECT_TRUE(ran_control_routine(CTRL_BREAK_EVENT));
}

}  // namespace
}  // namespace platform
