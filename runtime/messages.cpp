/*
 * Turns a message number and the last run error into a finished message, hands it to the presenter
 * in force and passes the answer back to the caller. StandardMessage builds the message and asks,
 * then either returns the button or goes on to StopProgram, depending on the number and the
 * answer. The installed presenter and the stop flag are shared by the functions here; StopProgram
 * sets the flag and SetMessagePresenter clears it. The error text is read from LastError() while
 * the message is built, so a caller must raise its message before that error is replaced.
 */
#include "runtime/messages.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/errors.h"
#include "runtime/fixedtext.h"

namespace vsk {

namespace {

// Not owned: nothing here deletes it, so whoever installs a presenter keeps it alive until another
// one, or null, is set. Null selects the StreamPresenter fallback.
MessagePresenter* g_presenter = nullptr;
bool g_stopRequested = false;

// The error description E: the driver's own text and code for a driver error,
// else the run time's text and the code; at most 150 characters.
std::string ErrorDescription() {
  const RunError& e = LastError();
  std::string d;
  if (e.code == kDriverError)
    d = Clip(e.driverText) + " (" + Clip(e.driverCode) + ")";
  else
    d = Clip(ErrorText(e.code)) + " (" + std::to_string(e.code) + ")";
  // The cut comes after the code is appended, so a clipped text of 150 characters leaves no room
  // for its code.
  if (d.size() > 150) d.resize(150);
  return d;
}

// The final message of the messages that end the program ("" for the others).
std::string FinalMessage(int n) {
  // StandardMessage takes an empty result to mean that the program goes on. A new message that
  // ends the program therefore needs an entry here as well as one in the table.
  switch (n) {
    case 1: return "Invalid File!";
    case 2: return "Invalid Key!";
    case 3: return "Error Rebuilding Key!";
    case 4:
    case 5: return "File Creation Error!";
    default: return {};
  }
}

// Without an installed presenter (a tool without windows): the message goes to
// standard error, the default button answers, and the stop ends the process.
class StreamPresenter : public MessagePresenter {
 public:
  Button Ask(const MessageSpec& m) override {
    std::fprintf(stderr, "%s: %s\n", m.title.c_str(), m.text.c_str());
    // Nobody is waited for: message 2 is answered Yes, message 23 is answered No.
    return m.defaultButton;
  }
  void Stop(const std::string& finalText) override {
    std::fprintf(stderr, "%s\n", finalText.c_str());
    // Does not return, so under this presenter a message that ends the program never gets back to
    // its caller. An installed presenter may return from Stop.
    std::exit(EXIT_FAILURE);
  }
};

MessagePresenter& Presenter() {
  static StreamPresenter fallback;
  return g_presenter ? *g_presenter : fallback;
}

}  // namespace

void SetMessagePresenter(MessagePresenter* presenter) {
  g_presenter = presenter;
  // A newly installed presenter starts a run of its own.
  g_stopRequested = false;
}

MessagePresenter* GetMessagePresenter() { return g_presenter; }

MessageSpec BuildStandardMessage(int n, std::string_view t1, std::string_view /*t2*/) {
  const std::string T1 = Clip(t1);
  const std::string E = ErrorDescription();
  MessageSpec m;
  m.number = n;
  // Fills everything but m.number, which was set above and which only the default case resets.
  auto set = [&](std::string title, std::string text, Icon icon, Buttons buttons, Button def) {
    m.title = std::move(title);
    m.text = std::move(text);
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = def;
  };
  const Icon W = Icon::Warning, Q = Icon::Question;
  switch (n) {
    case 1:
      set("Invalid File", "Error: (" + E + ") accessing " + T1 + ".  Press OK to end this application.", W,
          Buttons::Ok, Button::Ok);
      break;
    case 2:
      set("Invalid Key", T1 + " key file is invalid.  Do you want to rebuild the key?", Q, Buttons::YesNo,
          Button::Yes);
      break;
    case 3:
      set("Key Rebuild Error", "Error: (" + E + ") repairing key for " + T1 + ".  Press OK to end this application.",
          W, Buttons::Ok, Button::Ok);
      break;
    case 4:
      set("File Creation Error", "Error: (" + E + ") creating " + T1 + ".  Press OK to end this application.", W,
          Buttons::Ok, Button::Ok);
      break;
    case 5:
      set("File Creation Error",
          "Error: (" + E + ") opening created file:" + T1 + ".  Press OK to end this application.", W, Buttons::Ok,
          Button::Ok);
      break;
    case 14:
      set("Record Insert Error", "An error was experienced during the update of record.  Error: " + E + ".", W,
          Buttons::Ok, Button::Ok);
      break;
    case 15: {
      // With no error code, or with the code for a change by another station, the text names
      // neither E nor T1. Other codes quote E and give T1 as the probable cause.
      int code = LastError().code;
      std::string text = (code == kNoError || code == kChangedByOther)
                             ? std::string("This record was changed by another station.")
                             : "An error (" + E +
                                   ") was experienced when attempting to update a record from the file.  "
                                   "Probable Cause: " +
                                   T1 + ".";
      set("Update Operation Error", text, W, Buttons::Ok, Button::Ok);
      break;
    }
    // Cancel is the default here and in message 18, so a presenter that just answers with the
    // default never asks for another try.
    case 16:
      set("Record Update Error", "An error was experienced changing this record.  Do you want to try to save again?",
          W, Buttons::YesNoCancel, Button::Cancel);
      break;
    case 17:
      set("Delete Operation Error",
          "An error (" + E + ") was experienced when attempting to delete a record from the file " + T1 + ".", W,
          Buttons::Ok, Button::Ok);
      break;
    case 18:
      set("Record Update Error", "An error was experienced deleting this record.  Do you want to try to save again?",
          W, Buttons::YesNoCancel, Button::Cancel);
      break;
    case 23:
      set("Update Cancelled", "Are you sure you want to cancel?", Q, Buttons::YesNo, Button::No);
      break;
    case 24:
      set("Duplicate Key Error", "Adding this record creates a duplicate entry for the key:" + T1, W, Buttons::Ok,
          Button::Ok);
      break;
    case 27:
      set("Cancel Request", "Are you certain you want to stop loading " + T1 + "?", Q, Buttons::OkCancel,
          Button::Cancel);
      break;
    case 30:
      set("File Access Error", "File (" + T1 + ") could not be opened.  Error: " + E + ".", W, Buttons::Ok,
          Button::Ok);
      break;
    case 32:
      set("Confirm Delete",
          "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.", Q,
          Buttons::OkCancel, Button::Cancel);
      break;
    case 33:
      set("Update Cancelled", "Do you want to save the changes to this record?", Q, Buttons::YesNoCancel, Button::No);
      break;
    case 35:
      set("Record Retrieval Error",
          "Error: (" + E + ") attempting to access a record from the " + T1 + " file.  Returning to previous window.",
          W, Buttons::Ok, Button::Ok);
      break;
    default:
      // StandardMessage tests for this zero and returns Button::None without showing anything.
      m.number = 0;  // not a message of the table
      break;
  }
  return m;
}

Button AskPresenter(const MessageSpec& message) { return Presenter().Ask(message); }

Button StandardMessage(int n, std::string_view t1, std::string_view t2) {
  MessageSpec m = BuildStandardMessage(n, t1, t2);
  if (m.number == 0) return Button::None;
  Button pressed = Presenter().Ask(m);
  std::string final = FinalMessage(n);
  // Message 2 is the one that ends the program only on some answers: Yes goes back to the caller,
  // which can then rebuild the key, and No falls through to the stop with "Invalid Key!". Messages
  // 1, 3, 4 and 5 stop whatever button was pressed.
  if (n == 2) {
    if (pressed == Button::Yes) return Button::Yes;
  } else if (final.empty()) {
    return pressed;
  }
  StopProgram(final);
  return Button::None;
}

void StopProgram(const std::string& finalText) {
  // Set before Stop is called, so code that runs during Stop, or after a presenter returns from
  // it, already sees StopRequested() as true.
  g_stopRequested = true;
  Presenter().Stop(finalText);
}

bool StopRequested() { return g_stopRequested; }

}  // namespace vsk
