#pragma once
// The progress window "Loading File" that a scanner loads its file under: a
// small animation of 16 frames that the load's progress steps advance, the
// thermometer, "Loading " and the short name, the percentage, and Cancel,
// which asks "Cancel Request" before it gives up the load.
//
// The window runs its own event loop. When it has opened it runs the load
// once; a failed load ends the window at once. Otherwise the window's timer
// ends it: the load is complete, the percentage stays at 0 (the grid reads the
// records afterwards). Cancel is answered until then.
#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "scanner/loader.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vsk {

inline constexpr int kAnimationFrames = 16;

// Frame k (1 to 16) of the animation, drawn by the program.
QPixmap AnimationFrame(int k, int size);

class LoadingWindow : public QDialog {
  Q_OBJECT

 public:
  // Runs the load with the window's progress step; true when it succeeded.
  using Load = std::function<bool(const ProgressStep& step)>;

  enum class Outcome { Loaded, Failed, Cancelled };

  // shortName: SHORTNAME as screen text; path: the data file's full path, as
  // the cancel question names it.
  LoadingWindow(const QString& shortName, std::string path, Load load, QWidget* parent = nullptr);

  // Shows the window and runs its event loop until the load ended.
  Outcome run();

  // The progress step: the next frame of the animation (after 16 comes 1).
  void step();
  int frame() const { return frame_; }

  // How long the window stays after the load before its timer ends it.
  static void SetTimerInterval(int ms);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Esc and the close box ask as Cancel does

 private:
  void runLoad();
  void timerStep();
  void cancelPressed();
  void finish(Outcome outcome);

  std::string path_;
  Load load_;
  std::array<QLabel*, kAnimationFrames> images_{};
  QProgressBar* thermometer_ = nullptr;
  QLabel* fileName_ = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* timer_ = nullptr;
  int frame_ = 0;
  int previous_ = 0;
  bool started_ = false;
  bool loaded_ = false;
  bool ended_ = false;
  Outcome outcome_ = Outcome::Failed;
};

}  // namespace vsk
