#pragma once
// A message presenter for tests: records every message and every final message
// of the orderly stop, and answers from a queue of buttons (the message's
// default button once the queue is empty). Installs itself for its lifetime.
#include <deque>
#include <string>
#include <vector>

#include "runtime/messages.h"

namespace vsk::testing {

class RecordingPresenter : public MessagePresenter {
 public:
  RecordingPresenter() : previous_(GetMessagePresenter()) { SetMessagePresenter(this); }
  ~RecordingPresenter() override { SetMessagePresenter(previous_); }
  RecordingPresenter(const RecordingPresenter&) = delete;
  RecordingPresenter& operator=(const RecordingPresenter&) = delete;

  // Answers for the next messages, in order.
  void Answer(Button b) { answers.push_back(b); }

  Button Ask(const MessageSpec& message) override {
    shown.push_back(message);
    if (answers.empty()) return message.defaultButton;
    Button b = answers.front();
    answers.pop_front();
    return b;
  }
  void Stop(const std::string& finalText) override { stops.push_back(finalText); }

  std::vector<int> Numbers() const {
    std::vector<int> n;
    for (const auto& m : shown) n.push_back(m.number);
    return n;
  }
  void Reset() {
    shown.clear();
    stops.clear();
    answers.clear();
  }

  std::vector<MessageSpec> shown;
  std::vector<std::string> stops;
  std::deque<Button> answers;

 private:
  MessagePresenter* previous_;
};

}  // namespace vsk::testing
