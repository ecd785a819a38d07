/*
 * Shows a modal progress dialog while a load callback runs on the same thread. The first showEvent
 * starts the timer and queues runLoad, whose callback calls step to advance the animation. A good
 * load only sets loaded_; a later timer tick then closes the window, while a failed load or a
 * confirmed cancel closes it directly. These endings go through finish, where the first outcome
 * stands, and run returns it.
 */
#include "scanner/ui/loadingwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "runtime/messages.h"
#include "runtime/picture.h"
#include "runtime/ui/messagebox.h"

namespace vsk {

namespace {

// One value shared by all the windows, read in the constructor: a change reaches only windows
// built after it.
int& Interval() {
  static int ms = 120;
  return ms;
}

constexpr int kImageSize = 32;

}  // namespace

// A ring of sixteen dots with one bright dot that walks round and fades
// behind it, over a small sheet of records, so the frames read as "working
// on a file".
QPixmap AnimationFrame(int k, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double c = size / 2.0;
  // The sheet.
  const QRectF sheet(size * 0.34, size * 0.30, size * 0.32, size * 0.40);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(250, 250, 240));
  p.drawRect(sheet);
  p.setPen(QPen(QColor(120, 120, 160), 1));
  for (int line = 1; line <= 3; ++line) {
    const double y = sheet.top() + sheet.height() * line / 4.0;
    p.drawLine(QPointF(sheet.left() + 2, y), QPointF(sheet.right() - 2, y));
  }
  // The ring.
  const double radius = size * 0.40;
  const double dot = std::max(1.5, size * 0.06);
  for (int i = 0; i < kAnimationFrames; ++i) {
    // Subtracting a quarter turn puts dot 0 at the top; y grows downwards, so the dots run
    // clockwise.
    const double angle = 2 * M_PI * i / kAnimationFrames - M_PI / 2;
    const QPointF at(c + radius * std::cos(angle), c + radius * std::sin(angle));
    // Distance behind the bright dot, 0 for the dot itself.
    const int behind = ((k - 1 - i) % kAnimationFrames + kAnimationFrames) % kAnimationFrames;
    // With k = 1 dot 0 is the bright one and dot 15 is one behind: (-15 + 16) % 16 = 1. The shades
    // fall 255, 215, 175, 135, 95, then stay at 70.
    const int shade = behind < 5 ? 255 - behind * 40 : 70;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, shade * 2 / 5, shade));
    p.drawEllipse(at, behind == 0 ? dot * 1.4 : dot, behind == 0 ? dot * 1.4 : dot);
  }
  return pm;
}

LoadingWindow::LoadingWindow(const QString& shortName, std::string path, Load load, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), load_(std::move(load)) {
  setObjectName("LoadingFile");
  setWindowTitle("Loading File");
  setModal(true);

  auto* images = new QWidget;
  images->setFixedSize(kImageSize, kImageSize);
  // The frames lie on top of each other, all hidden until step shows one; frame k sits in slot k -
  // 1.
  for (int k = 1; k <= kAnimationFrames; ++k) {
    auto* image = new QLabel(images);
    image->setObjectName(QString("?IMAGE%1").arg(k));
    image->setPixmap(AnimationFrame(k, kImageSize));
    image->setGeometry(0, 0, kImageSize, kImageSize);
    image->hide();
    images_[static_cast<std::size_t>(k - 1)] = image;
  }

  fileName_ = new QLabel("Loading " + shortName);
  fileName_->setObjectName("?PWFILENAME");
  thermometer_ = new QProgressBar;
  thermometer_->setObjectName("?PROGRESS:THERMOMETER");
  thermometer_->setRange(0, 100);
  thermometer_->setValue(0);
  thermometer_->setTextVisible(false);
  percent_ = new QLabel("0% Completed");
  percent_->setObjectName("?PWPERCCOMP");
  percent_->setAlignment(Qt::AlignCenter);
  cancel_ = new QPushButton("Cancel");
  cancel_->setObjectName("?PROGRESS:CANCEL");
  // Keeps Enter from pressing Cancel as the dialog's default button.
  cancel_->setAutoDefault(false);

  auto* text = new QVBoxLayout;
  text->addWidget(fileName_);
  text->addWidget(thermometer_);
  text->addWidget(percent_);
  auto* top = new QHBoxLayout;
  top->addWidget(images, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  setMinimumWidth(fontMetrics().averageCharWidth() * 40);

  timer_ = new QTimer(this);
  timer_->setInterval(Interval());
  connect(timer_, &QTimer::timeout, this, [this] { timerStep(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelPressed(); });
}

void LoadingWindow::SetTimerInterval(int ms) { Interval() = std::max(ms, 0); }

LoadingWindow::Outcome LoadingWindow::run() {
  exec();
  return outcome_;
}

void LoadingWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window hidden and shown again must not start its load twice.
  if (started_) return;
  started_ = true;
  // The timer runs from the window's opening; the load comes first, as the
  // open event is handled before any timer event.
  timer_->start();
  QTimer::singleShot(0, this, [this] { runLoad(); });
}

void LoadingWindow::runLoad() {
  // A cancel may have ended the window before the queued load began; the callback is then not
  // called at all.
  if (ended_) return;
  const bool ok = load_ ? load_([this] { step(); }) : false;
  if (ended_) return;
  // A load that succeeds while the program is stopping still counts as failed, and so does an
  // empty callback.
  if (!ok || StopRequested() || ui::ProgramEnding()) {
    finish(Outcome::Failed);
    return;
  }
  loaded_ = true;
}

void LoadingWindow::step() {
  previous_ = frame_;
  frame_ = frame_ + 1;
  if (frame_ > kAnimationFrames) frame_ = 1;
  QLabel* shown = images_[static_cast<std::size_t>(frame_ - 1)];
  shown->show();
  // previous_ is 0 on the first step, when there is no old frame to hide and the index would be
  // -1.
  if (previous_ != 0 && previous_ != frame_) images_[static_cast<std::size_t>(previous_ - 1)]->hide();
  // The load runs without the event loop; paint the frame now.
  if (isVisible()) shown->repaint();
}

void LoadingWindow::timerStep() {
  // Ticks before the load has succeeded change nothing.
  if (ended_ || !loaded_) return;
  // The load is complete. The records are read by the grid afterwards, so the
  // percentage shown is 0.
  const int percentage = 0;
  thermometer_->setValue(percentage);
  percent_->setText(QString::fromStdString(FormatPicture(percentage, "n3")) + "% Completed");
  finish(Outcome::Loaded);
}

void LoadingWindow::cancelPressed() {
  if (ended_) return;
  // Stopped so that no tick can close the window as Loaded while the question is open. Any answer
  // but Ok starts it again, and a finished load then ends at the next tick.
  timer_->stop();
  const Button answer = StandardMessage(27, path_);
  if (ended_) return;
  if (answer == Button::Ok || StopRequested() || ui::ProgramEnding()) {
    finish(Outcome::Cancelled);
    return;
  }
  timer_->start();
}

// The base reject is not called, so Esc leaves the window open unless the cancel is confirmed.
void LoadingWindow::reject() { cancelPressed(); }

void LoadingWindow::finish(Outcome outcome) {
  if (ended_) return;
  // Set before done, so that later calls return early.
  ended_ = true;
  outcome_ = outcome;
  timer_->stop();
  QDialog::done(outcome == Outcome::Loaded ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace vsk
