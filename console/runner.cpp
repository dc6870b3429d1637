// Runs a program's main line to its end, wherever inside it the program ends.
#include "console/runner.h"

namespace velm {
namespace {

// The kit's handler captures the kit, which is gone once the run ends: whatever handler was in
// force before the run is put back on every way out.
class HandlerRestore {
 public:
  explicit HandlerRestore(RunTimeErrors& errors) : errors_(errors), saved_(errors.InForce()) {}
  ~HandlerRestore() { errors_.Install(saved_); }
  HandlerRestore(const HandlerRestore&) = delete;
  HandlerRestore& operator=(const HandlerRestore&) = delete;

 private:
  RunTimeErrors& errors_;
  RunTimeErrors::Handler saved_;
};

}  // namespace

int RunProgram(Machine& machine, MainLine main_line) {
  const HandlerRestore restore(machine.errors);
  Kit kit(machine);
  try {
    main_line(kit);
  } catch (const ProgramEnd& end) {
    // A break leaves the screen as every other way out does: cleared.
    if (end.exit_code == kExitBreak) kit.screen.Clear();
    return end.exit_code;
  }
  return 0;
}

}  // namespace velm
