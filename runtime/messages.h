#pragma once
// The standard message table and the presenter that shows a message. The
// application installs a presenter with real message boxes; tests install one
// that records and answers. Toolkit-free.
#include <string>
#include <string_view>

namespace vsk {

enum class Icon { Warning, Question, Information };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel, RetryCancel };
enum class Button { None, Ok, Cancel, Yes, No, Retry };

struct MessageSpec {
  int number = 0;
  std::string title;
  std::string text;
  Icon icon = Icon::Warning;
  Buttons buttons = Buttons::Ok;
  Button defaultButton = Button::Ok;
};

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the message and returns the button pressed.
  virtual Button Ask(const MessageSpec& message) = 0;
  // The orderly stop: shows finalText in a box of its own, closes every window
  // and table, and ends the program. A test presenter records it and returns;
  // StandardMessage then returns Button::None and callers unwind.
  virtual void Stop(const std::string& finalText) = 0;
};

void SetMessagePresenter(MessagePresenter* presenter);
MessagePresenter* GetMessagePresenter();

// Builds message n of the table from T1, T2 and the last error (LastError()),
// shows it, and returns the button. Messages that end the program call the
// presenter's Stop with their final message and return Button::None.
MessageSpec BuildStandardMessage(int n, std::string_view t1 = {}, std::string_view t2 = {});
Button StandardMessage(int n, std::string_view t1 = {}, std::string_view t2 = {});
// Shows a message outside the table through the presenter; returns the button.
Button AskPresenter(const MessageSpec& message);
// Ends the program in order with a final message (for callers outside the table).
void StopProgram(const std::string& finalText);
// True once the orderly stop has been asked for (so callers stop their work).
bool StopRequested();

}  // namespace vsk
