#include "shell/about.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vsk::shell {

About::About() : WindowProcedure("About") {
  setWindowTitle("About QRX");
  auto* picture = new QLabel;
  picture->setObjectName("?IMAGE1");
  picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(48, 48));
  auto* credits = new QLabel(
      "Veskor 2.2\n"
      "Shows and edits Clarion data files byte by byte.\n"
      "Written and maintained by the Veskor 2.2 developers.");
  credits->setObjectName("?CREDITS");
  ok_ = new QPushButton("&OK");
  ok_->setObjectName("?OK");
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(credits, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  setResizable(false);
  // Enter and Esc both close the window.
  setOkCancel(ok_, ok_);
  connect(ok_, &QPushButton::clicked, this, [this] {
    setResponse(kCompleted);
    closeWindow();
  });
}

void About::opened() { ok_->setFocus(); }

}  // namespace vsk::shell
