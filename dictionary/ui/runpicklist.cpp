/*
 * Opens the pick list for selection, or raises one already running, and reports the outcome
 * through done, cancelling at once when there is no dictionary to list.
 */
#include "dictionary/ui/runpicklist.h"

#include <memory>

#include "dictionary/dictionary.h"
#include "dictionary/ui/pcklst.h"
#include "runtime/globals.h"
#include "runtime/ui/procedure.h"

namespace vsk {

void RunPickList(PickDone done) {
  for (ui::WindowProcedure* p : ui::FindProcedures("PckLst")) {
    if (auto* running = qobject_cast<PckLst*>(p)) {
      running->comeForward();
      if (done) done(kCancelled, {});
      return;
    }
  }
  if (!GetDictionary()) {
    if (done) done(kCancelled, {});
    return;
  }
  // Shared by the copies of answer, so a failed open that also runs the close handler still calls
  // done once.
  auto answered = std::make_shared<bool>(false);
  auto answer = [done, answered](std::int32_t response, const std::string& name) {
    if (*answered) return;
    *answered = true;
    if (done) done(response, name);
  };
  auto* window = new PckLst;
  window->onClosed([window, answer] {
    const bool chosen = window->response() == kCompleted;
    answer(chosen ? kCompleted : kCancelled, chosen ? window->chosenName() : std::string());
  });
  if (!window->open(kSelectRequest)) answer(kCancelled, {});
}

}  // namespace vsk
