// The frame's commands: Open with its file dialog, the pick hand-over, Setup
// Options and Scanner Screen Options, the Edit and Window menus.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "dictionary/dictionary.h"
#include "dictionary/ui/browselist.h"
#include "dictionary/ui/pcklst.h"
#include "dictionary/ui/runpicklist.h"
#include "format/paths.h"
#include "shell/commandline.h"
#include "scanner/ui/newscn2.h"
#include "runtime/threads.h"
#include "runtime/ui/placement.h"
#include "shell/commands.h"
#include "shell/options.h"
#include "runtime/errors.h"
#include "runtime/profile.h"
#include "runtime/recentfiles.h"
#include "shell/startup.h"
#include "tests/shell/shelltest.h"
#include "tests/support/datafile_writer.h"
#include "tests/support/keyfile_writer.h"
#include "tests/support/owned_writer.h"
#include "tests/support/recording_presenter.h"

namespace vsk::testing {
namespace {

// Types the path into the dialog's file name, as a user does, and accepts.
void Choose(QWidget* w, const std::string& path) {
  auto* d = qobject_cast<QFileDialog*>(w);
  ASSERT_NE(d, nullptr);
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromStdString(path));
  static_cast<QDialog*>(d)->accept();
}

class CommandsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    program = shell::Program::Start();
    ASSERT_NE(program, nullptr);
    frame = program->frame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    for (const char* name : {"CUSTOMER.DAT", "adv3.dat", "ORDERS.DBF", "notes.txt"}) {
      fixture::WriteFileBytes(work_->File(name), "x");
    }
  }
  void TearDown() override {
    frame->close();
    program.reset();
    ShellTest::TearDown();
  }
  // Answers the Scanner Screen Options window: reads its check box, sets it
  // (unless told to leave it) and presses OK.
  std::function<void(QWidget*)> Scanopts(bool* seenChecked, std::optional<bool> set = std::nullopt) {
    return [seenChecked, set](QWidget* w) {
      auto* check = Find<QCheckBox>(w, "?GLO:READOPT");
      ASSERT_NE(check, nullptr);
      *seenChecked = check->isChecked();
      if (set) check->setChecked(*set);
      Find<QPushButton>(w, "?OKBUTTON")->click();
    };
  }

  RecordingPresenter presenter;
  std::unique_ptr<shell::Program> program;
  shell::Main* frame = nullptr;
};

TEST_F(CommandsTest, OpenShowsTheDialogThenScannerScreenOptionsThenTheScanner) {
  ModalAnswers answers;
  QStringList filters, startFiles;
  QString selectedFilter;
  answers.Add([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    filters = d->nameFilters();
    selectedFilter = d->selectedNameFilter();
    startFiles = d->selectedFiles();
    Choose(w, work_->File("CUSTOMER.DAT"));
  });
  bool checked = true;
  answers.Add(Scanopts(&checked));
  frame->toolButton("?OPENBUTTON")->click();
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Select File to Scan", "Scanner Screen Options"}));
  EXPECT_EQ(filters, (QStringList{"Clarion Data Files (*.DAT)", "XBase Data Files (*.DBF)", "All Files (*)"}));
  EXPECT_EQ(selectedFilter, "Clarion Data Files (*.DAT)");
  EXPECT_FALSE(checked);
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, work_->File("CUSTOMER.DAT"));
  EXPECT_FALSE(scans_[0].readOnly);
  EXPECT_EQ(scans_[0].thread, 2);
  EXPECT_EQ(shell::DataFilePath, work_->File("CUSTOMER.DAT"));
}

TEST_F(CommandsTest, CancellingTheDialogChangesNothing) {
  const std::string before = IniText();
  ModalAnswers answers;
  answers.Add([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  frame->menuAction("?OPEN")->trigger();
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Select File to Scan"});
  EXPECT_TRUE(scans_.empty());
  EXPECT_TRUE(shell::DataFilePath.empty());
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(answers.unexpected(), 0);
}

TEST_F(CommandsTest, TheSecondOpenOffersThePathChosenTheFirstTime) {
  const std::string first = work_->File("adv3.dat");
  ModalAnswers answers;
  answers.Add([&first](QWidget* w) { Choose(w, first); });
  bool checked = false;
  answers.Add(Scanopts(&checked));
  QStringList offered;
  QString directory;
  answers.Add([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    offered = d->selectedFiles();
    directory = d->directory().absolutePath();
    d->reject();
  });
  shell::StartOpenCommand();
  shell::StartOpenCommand();
  EXPECT_EQ(offered, QStringList{QString::fromStdString(first)});
  EXPECT_EQ(directory.toStdString(), work_->path());
  EXPECT_EQ(scans_.size(), 1u);
}

TEST_F(CommandsTest, APathOfAnyLengthReachesTheScannerWhole) {
  // Far beyond 80 characters: chosen in the dialog, offered again, handed over.
  std::string relative;
  for (int i = 0; i < 5; ++i) relative += std::string(60, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(work_->File(relative));
  relative += "A_CUSTOMER_FILE_WITH_A_LONG_NAME.DAT";
  const std::string path = work_->File(relative);
  fixture::WriteFileBytes(path, "x");
  ASSERT_GT(path.size(), 300u);

  ModalAnswers answers;
  answers.Add([&path](QWidget* w) { Choose(w, path); });
  bool checked = false;
  answers.Add(Scanopts(&checked));
  QStringList offered;
  answers.Add([&offered](QWidget* w) {
    offered = qobject_cast<QFileDialog*>(w)->selectedFiles();
    qobject_cast<QDialog*>(w)->reject();
  });
  answers.Add(Scanopts(&checked));
  shell::StartOpenCommand();
  EXPECT_EQ(shell::DataFilePath, path);
  shell::StartOpenCommand();
  EXPECT_EQ(offered, QStringList{QString::fromStdString(path)});
  shell::StartOpenCommand(path);
  ASSERT_EQ(scans_.size(), 2u);
  EXPECT_EQ(scans_[0].path, path);
  EXPECT_EQ(scans_[1].path, path);
  EXPECT_EQ(shell::ParseCommandLine({relative}).files, std::vector<std::string>{path});
  EXPECT_EQ(answers.answered(), 4);
}

TEST_F(CommandsTest, TheFiltersMatchNamesWithoutRegardToCase) {
  ModalAnswers answers;
  QStringList shown;
  answers.Add([&shown](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    auto* view = d->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    auto names = [view] {
      QStringList n;
      for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
        n << view->model()->index(r, 0, view->rootIndex()).data().toString();
      }
      n.sort();
      return n;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return names().size() >= 2; }, 3000));
    shown = names();
    d->reject();
  });
  shell::StartOpenCommand();
  EXPECT_EQ(shown, (QStringList{"CUSTOMER.DAT", "adv3.dat"}));
}

TEST_F(CommandsTest, SetupOptionsOkStoresReadOnly) {
  shell::StartSetupOptions();
  auto opts = ui::FindProcedures("Vskopt");
  ASSERT_EQ(opts.size(), 1u);
  ui::WindowProcedure* w = opts[0];
  std::int32_t response = kNoResponse;
  w->onClosed([&response, w] { response = w->response(); });
  EXPECT_EQ(w->windowTitle(), "Setup Options");
  EXPECT_EQ(w->threadNumber(), 2);
  auto* tabs = Find<QTabWidget>(w, "?CURRENTTAB");
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->tabText(0), "File Open Mode");
  auto* check = Find<QCheckBox>(w, "?GLO:READONLY");
  EXPECT_EQ(check->text(), "Read Only");
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), check);
  EXPECT_EQ(Find<QPushButton>(w, "?OK")->statusTip(), "Save all Changes");
  EXPECT_EQ(Find<QPushButton>(w, "?CANCEL")->statusTip(), "Cancel all Changes");
  EXPECT_EQ(Find<QPushButton>(w, "?HELP")->statusTip(), "Display Help Contents");
  check->click();
  EXPECT_EQ(GLO::READONLY, 1);
  QTest::keyClick(check, Qt::Key_Return);  // Enter presses OK
  EXPECT_TRUE(ui::FindProcedures("Vskopt").empty());
  EXPECT_EQ(Ini("Options", "ReadOnly"), "1");
  EXPECT_EQ(GLO::READOPT, 1);
  EXPECT_EQ(response, kCompleted);
  // The next start begins read only.
  GLO::READONLY = 0;
  shell::LoadOpenMode();
  EXPECT_EQ(GLO::READONLY, 1);
}

TEST_F(CommandsTest, SetupOptionsCancelKeepsTheChangeForThisRunOnly) {
  frame->toolButton("?VSKOPTS")->click();
  ui::WindowProcedure* w = ui::FindProcedures("Vskopt").at(0);
  std::int32_t response = kNoResponse;
  w->onClosed([&response, w] { response = w->response(); });
  Find<QCheckBox>(w, "?GLO:READONLY")->click();
  QTest::keyClick(Find<QCheckBox>(w, "?GLO:READONLY"), Qt::Key_Escape);  // Esc presses Cancel
  EXPECT_TRUE(ui::FindProcedures("Vskopt").empty());
  EXPECT_EQ(response, kCancelled);
  EXPECT_EQ(GLO::READONLY, 1);
  EXPECT_EQ(Ini("Options", "ReadOnly"), "");
  EXPECT_FALSE(Ini("Vskopt", "XPosit").empty());

  // The next Open starts from it...
  ModalAnswers answers;
  bool checked = false;
  answers.Add(Scanopts(&checked));
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  EXPECT_TRUE(checked);
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_TRUE(scans_[0].readOnly);
  // ...and a restart reads the stored value again.
  shell::LoadOpenMode();
  EXPECT_EQ(GLO::READONLY, 0);
}

// Several files opened one after another: each Scanner Screen Options names
// its own file on its first line, the title staying the same.
TEST_F(CommandsTest, ScannerScreenOptionsNamesTheFileItIsFor) {
  ModalAnswers answers;
  std::vector<std::string> named, tips;
  std::vector<std::pair<int, int>> widths;  // the window's, its title's
  for (int i = 0; i < 3; ++i) {
    answers.Add([&](QWidget* w) {
      auto* file = Find<QLabel>(w, "?FILENAME");
      ASSERT_NE(file, nullptr);
      named.push_back(file->text().toStdString());
      tips.push_back(file->toolTip().toStdString());
      widths.emplace_back(w->width(), ui::TitleWidth(w));
      Find<QPushButton>(w, "?OKBUTTON")->click();
    });
  }
  const std::vector<std::string> paths = {work_->File("CUSTOMER.DAT"), work_->File("adv3.dat"),
                                          work_->File("ORDERS.DBF")};
  for (const std::string& p : paths) shell::StartOpenCommand(p);
  EXPECT_EQ(named, (std::vector<std::string>{"File: CUSTOMER.DAT", "File: adv3.dat", "File: ORDERS.DBF"}));
  EXPECT_EQ(widths.size(), 3u);
  for (const auto& [width, title] : widths) EXPECT_GE(width, title) << "the title is not cut";
  EXPECT_EQ(tips, paths);
  EXPECT_EQ(answers.titles, std::vector<std::string>(3, "Scanner Screen Options"));
}

TEST_F(CommandsTest, ScannerScreenOptionsStartsFromTheDefaultEveryTime) {
  GLO::READONLY = 1;
  GLO::READOPT = 0;
  ModalAnswers answers;
  bool first = false, second = false;
  answers.Add(Scanopts(&first, false));  // cleared for this scan
  answers.Add(Scanopts(&second));
  answers.Add([](QWidget* w) { w->close(); });  // the close box goes on as OK does
  for (int i = 0; i < 3; ++i) {
    shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  ASSERT_EQ(scans_.size(), 3u);
  EXPECT_FALSE(scans_[0].readOnly);
  EXPECT_TRUE(scans_[1].readOnly);
  EXPECT_TRUE(scans_[2].readOnly);
  EXPECT_EQ(GLO::READONLY, 1);
  EXPECT_EQ(answers.titles[0], "Scanner Screen Options");
  EXPECT_FALSE(Ini("scanopts", "XPosit").empty());
}

// The code page: the file's last choice, else the one of Setup Options, else
// CP437; Scanner Screen Options shows it and can change it for the scan.
TEST_F(CommandsTest, ScannerScreenOptionsOffersTheFilesLastCodePage) {
  std::vector<std::string> offered;
  auto answer = [&offered](const char* choose) {
    return [&offered, choose](QWidget* w) {
      auto* list = Find<QComboBox>(w, "?GLO:SCANCODEPAGE");
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->count(), 15);
      offered.push_back(list->currentText().toStdString());
      if (choose) list->setCurrentText(choose);
      Find<QPushButton>(w, "?OKBUTTON")->click();
    };
  };
  ModalAnswers answers;
  answers.Add(answer(nullptr));
  answers.Add(answer("CP866"));
  answers.Add(answer(nullptr));
  answers.Add(answer(nullptr));
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));  // never scanned: CP437
  GLO::CODEPAGE = CodePage::CP1252;                      // as Setup Options sets it
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));  // the default, changed for this scan
  // The scanner keeps its file's choice in the dictionary entry.
  Dictionary& d = *GetDictionary();
  ASSERT_TRUE(d.Use(d.Qrxfil40));
  const std::int32_t n = d.RegisterFile("CUSTOMER.DAT", "CUS");
  EXPECT_EQ(d.StoreCodePage(n, "CP866"), kNoError);
  d.Release(d.Qrxfil40);
  shell::StartOpenCommand(work_->File("customer.dat"));  // the file's last choice
  shell::StartOpenCommand(work_->File("adv3.dat"));      // another file: the default
  EXPECT_EQ(offered, (std::vector<std::string>{"CP437", "CP1252", "CP866", "CP1252"}));
  ASSERT_EQ(scans_.size(), 4u);
  EXPECT_EQ(scans_[0].codePage, "CP437");
  EXPECT_EQ(scans_[1].codePage, "CP866");
  EXPECT_EQ(scans_[2].codePage, "CP866");
  EXPECT_EQ(scans_[3].codePage, "CP1252");
}

TEST_F(CommandsTest, SetupOptionsStoresTheDefaultCodePage) {
  frame->toolButton("?VSKOPTS")->click();
  ui::WindowProcedure* w = ui::FindProcedures("Vskopt").at(0);
  auto* list = Find<QComboBox>(w, "?GLO:CODEPAGE");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentText(), "CP437");
  list->setCurrentText("MAZOVIA");
  Find<QPushButton>(w, "?OK")->click();
  EXPECT_EQ(Ini("Options", "CodePage"), "MAZOVIA");
  GLO::CODEPAGE = CodePage::CP437;
  shell::LoadOpenMode();
  EXPECT_EQ(GLO::CODEPAGE, CodePage::MAZOVIA);
}

// An owned file opens read only unless the user unchecks Read Only; the
// window says why the box is checked.
TEST_F(CommandsTest, AnOwnedFileOpensReadOnlyUnlessTheUserUnchecksIt) {
  GLO::READONLY = 0;
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("OWN:ID")};
  spec.rows = {fixture::Row{1}};
  const std::string owned = work_->File("OWNED.DAT");
  fixture::WriteFileBytes(owned, fixture::OwnDataFile(fixture::BuildDataFile(spec), spec, {0x21, 0x7E}, true));
  ModalAnswers answers;
  bool first = false, second = false, plain = true;
  std::string note;
  answers.Add([&](QWidget* w) {
    auto* label = Find<QLabel>(w, "?OWNEDNOTE");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    note = label->text().toStdString();
    Scanopts(&first)(w);
  });
  answers.Add(Scanopts(&second, false));
  answers.Add([&](QWidget* w) {
    EXPECT_EQ(Find<QLabel>(w, "?OWNEDNOTE"), nullptr);
    Scanopts(&plain)(w);
  });
  shell::StartOpenCommand(owned);
  shell::StartOpenCommand(owned);
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(plain);
  EXPECT_EQ(note, "This file is owned: uncheck Read Only to change it.");
  ASSERT_EQ(scans_.size(), 3u);
  EXPECT_TRUE(scans_[0].readOnly);
  EXPECT_FALSE(scans_[1].readOnly);
  EXPECT_FALSE(scans_[2].readOnly);
}

// A file whose header says locked or read only opens read only too, the
// window saying which; unchecking Read Only opens it to write.
TEST_F(CommandsTest, ALockedOrReadOnlyFileOpensReadOnlyUnlessTheUserUnchecksIt) {
  GLO::READONLY = 0;
  struct Case {
    std::uint16_t attributes;
    const char* note;
  } cases[] = {
      {0x01, "The file's header says it is locked: uncheck Read Only to change it."},
      {0x40, "The file's header says it is read only: uncheck Read Only to change it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    scans_.clear();
    fixture::DataFileSpec spec;
    spec.fields = {fixture::Long("LCK:ID")};
    spec.rows = {fixture::Row{1}};
    spec.attributes = c.attributes;
    const std::string path = work_->File("LOCKED.DAT");
    fixture::WriteDataFile(path, spec);
    ModalAnswers answers;
    bool first = false, second = true;
    std::string note;
    answers.Add([&](QWidget* w) {
      auto* label = Find<QLabel>(w, "?OWNEDNOTE");
      ASSERT_NE(label, nullptr);
      note = label->text().toStdString();
      Scanopts(&first)(w);
    });
    answers.Add(Scanopts(&second, false));
    shell::StartOpenCommand(path);
    shell::StartOpenCommand(path);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(note, c.note);
    ASSERT_EQ(scans_.size(), 2u);
    EXPECT_TRUE(scans_[0].readOnly);
    EXPECT_FALSE(scans_[1].readOnly);
  }
}

TEST_F(CommandsTest, PickHandsTheFilesLastPathToOpen) {
  AppProfile().Put("FileNames", "CUSTOMER.DATPath", work_->File("CUSTOMER.DAT"));
  int picks = 0;
  PickDone pending;
  shell::Windows().pick = [&](PickDone done) {
    ++picks;
    pending = std::move(done);
  };;
  int dialogs = 0;
  ModalAnswers answers;
  bool checked = true;
  answers.Add(Scanopts(&checked));
  answers.Add([&dialogs](QWidget* w) {
    ++dialogs;
    qobject_cast<QDialog*>(w)->reject();
  });

  // Chosen: no file dialog, then the options, then the scanner, as the pick's thread.
  frame->toolButton("?PICKBUTTON")->click();
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(ui::ThreadRunning(2));  // waiting for the pick list
  auto done = std::move(pending);
  done(kCompleted, "CUSTOMER");
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, work_->File("CUSTOMER.DAT"));
  EXPECT_EQ(scans_[0].thread, 2);
  EXPECT_EQ(dialogs, 0);
  done = nullptr;
  EXPECT_FALSE(ui::ThreadRunning(2));

  // A name never scanned: the file dialog as usual.
  frame->menuAction("?PICK")->trigger();
  std::move(pending)(kCompleted, "NEVER   ");
  EXPECT_EQ(dialogs, 1);

  // Cancelled: nothing.
  frame->menuAction("?PICK")->trigger();
  std::move(pending)(kCancelled, "");
  EXPECT_EQ(scans_.size(), 1u);
  EXPECT_EQ(answers.titles.size(), 2u);
}

// The same with the real pick list over a scanned file: Select opens the
// file's last path with no file dialog (a dialog would be an unanswered window).
TEST_F(CommandsTest, SelectingAScannedFileInThePickListOpensItsLastPath) {
  shell::ResetWindows();
  shell::Windows().check = [](const std::string&) { return true; };
  shell::Windows().scan = [this](const std::string& path, bool readOnly, CodePage) {
    scans_.push_back({path, readOnly, ui::CurrentThread(), {}});
  };
  ASSERT_GT(GetDictionary()->RegisterFile("CUSTOMER.DAT", "CUS"), 0);
  AppProfile().Put("FileNames", "CUSTOMER.DATPath", work_->File("CUSTOMER.DAT"));
  ModalAnswers answers;
  bool checked = true;
  answers.Add(Scanopts(&checked));

  frame->menuAction("?PICK")->trigger();
  Pump(20);
  const auto lists = ui::FindProcedures("PckLst");
  ASSERT_EQ(lists.size(), 1u);
  auto* select = lists[0]->findChild<QPushButton*>("?SELECT:2");
  ASSERT_NE(select, nullptr);
  select->click();
  Pump(20);
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, work_->File("CUSTOMER.DAT"));
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Scanner Screen Options"});
  EXPECT_TRUE(ui::FindProcedures("PckLst").empty());
}

// Two files whose names agree in their first 8 characters: each keeps its own
// entry, and Select opens each one's own path (stored by the scanner under the
// whole name) with no file dialog.
TEST_F(CommandsTest, PickOpensTheOwnPathOfFilesWhoseFirst8CharactersAgree) {
  shell::ResetWindows();
  shell::Windows().check = [](const std::string&) { return true; };
  shell::Windows().scan = [this](const std::string& path, bool readOnly, CodePage) {
    scans_.push_back({path, readOnly, ui::CurrentThread(), {}});
  };
  const std::string first = work_->File("customers2024.DAT"), second = work_->File("customers2025.DAT");
  ASSERT_GT(GetDictionary()->RegisterFile("customers2024.DAT", "CUS"), 0);
  ASSERT_GT(GetDictionary()->RegisterFile("customers2025.DAT", "CUS"), 0);
  AppProfile().Put("FileNames", "customers2024.DATPath", first);
  AppProfile().Put("FileNames", "customers2025.DATPath", second);
  ModalAnswers answers;
  bool checked = true;
  answers.Add(Scanopts(&checked));
  answers.Add(Scanopts(&checked));

  // The list opens on the entry registered last; then the one above it.
  for (int choice = 0; choice < 2; ++choice) {
    frame->menuAction("?PICK")->trigger();
    Pump(20);
    const auto lists = ui::FindProcedures("PckLst");
    ASSERT_EQ(lists.size(), 1u);
    auto* list = qobject_cast<PckLst*>(lists[0]);
    ASSERT_NE(list, nullptr);
    if (choice == 1) QTest::keyClick(list->list()->view(), Qt::Key_Up);
    list->findChild<QPushButton*>("?SELECT:2")->click();
    Pump(20);
  }
  ASSERT_EQ(scans_.size(), 2u);
  EXPECT_EQ(scans_[0].path, second);
  EXPECT_EQ(scans_[1].path, first);
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Scanner Screen Options", "Scanner Screen Options"}));
}

// With the program's own check: a file known to be unusable gets its message
// instead of Scanner Screen Options, and no scan starts.
TEST_F(CommandsTest, AnUnusableFileGetsItsMessageInsteadOfTheOptions) {
  shell::ResetWindows();
  shell::Windows().scan = [this](const std::string& path, bool readOnly, CodePage) {
    scans_.push_back({path, readOnly, ui::CurrentThread(), {}});
  };
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID")};
  spec.rows = {fixture::Row{1}};
  fixture::WriteDataFile(work_->File("GOOD.DAT"), spec);
  ModalAnswers answers;  // no window is expected for the first file
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  EXPECT_TRUE(answers.titles.empty());
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "File Not Scanned");
  EXPECT_NE(presenter.shown[0].text.find("CUSTOMER.DAT: "), std::string::npos) << presenter.shown[0].text;
  EXPECT_NE(presenter.shown[0].text.find(work_->File("CUSTOMER.DAT")), std::string::npos);
  EXPECT_TRUE(scans_.empty());

  bool checked = true;
  answers.Add(Scanopts(&checked));
  shell::StartOpenCommand(work_->File("GOOD.DAT"));
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Scanner Screen Options"});
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(CommandsTest, AboutShowsItsCreditsAndOkClosesIt) {
  frame->menuAction("?ABOUT")->trigger();
  auto about = ui::FindProcedures("About");
  ASSERT_EQ(about.size(), 1u);
  EXPECT_EQ(about[0]->windowTitle(), "About QRX");
  EXPECT_EQ(about[0]->subWindow()->windowTitle(), "About QRX");
  Find<QPushButton>(about[0], "?OK")->click();
  EXPECT_TRUE(ui::FindProcedures("About").empty());
  EXPECT_FALSE(Ini("About", "XPosit").empty());
}

TEST_F(CommandsTest, EnterAndEscInScannerScreenOptionsAndAbout) {
  // Scanner Screen Options: Enter presses OK, Esc closes the window as its
  // close box does; either way the scan goes on with the option shown.
  ModalAnswers answers;
  answers.Add([](QWidget* w) { QTest::keyClick(Find<QCheckBox>(w, "?GLO:READOPT"), Qt::Key_Return); });
  answers.Add([](QWidget* w) {
    auto* check = Find<QCheckBox>(w, "?GLO:READOPT");
    check->setChecked(true);
    QTest::keyClick(check, Qt::Key_Escape);
  });
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  shell::StartOpenCommand(work_->File("CUSTOMER.DAT"));
  EXPECT_EQ(answers.answered(), 2);
  EXPECT_EQ(answers.unexpected(), 0);
  ASSERT_EQ(scans_.size(), 2u);
  EXPECT_FALSE(scans_[0].readOnly);
  EXPECT_TRUE(scans_[1].readOnly);

  // About: Enter and Esc both close it.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    frame->menuAction("?ABOUT")->trigger();
    auto about = ui::FindProcedures("About");
    ASSERT_EQ(about.size(), 1u);
    QTest::keyClick(Find<QPushButton>(about[0], "?OK"), key);
    Pump();
    EXPECT_TRUE(ui::FindProcedures("About").empty()) << key;
  }
}

TEST_F(CommandsTest, CtrlOOpensAFileAndCtrlWAndCtrlF4CloseTheActiveWindow) {
  ModalAnswers answers;
  answers.Add([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(answers.titles, std::vector<std::string>{"Select File to Scan"});

  shell::StartSetupOptions();
  shell::StartAbout();
  frame->activateWindow();  // the offscreen platform leaves no window active after the dialog
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  QMdiArea* area = frame->mdiArea();
  ASSERT_EQ(area->subWindowList().size(), 2);
  area->setActiveSubWindow(area->subWindowList().at(0));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_W, Qt::ControlModifier);
  Pump();
  EXPECT_TRUE(ui::FindProcedures("Vskopt").empty());
  ASSERT_EQ(ui::FindProcedures("About").size(), 1u);
  area->setActiveSubWindow(area->subWindowList().at(0));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_F4, Qt::ControlModifier);
  Pump();
  EXPECT_TRUE(ui::FindProcedures("About").empty());
  EXPECT_TRUE(area->subWindowList().isEmpty());
  // With nothing open the keys do nothing.
  QTest::keyClick(frame, Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(frame->isVisible());
}

// Three real scanners: Cascade and Tile leave each inside the workspace with
// its grid showing several rows.
TEST_F(CommandsTest, CascadeAndTileLeaveEveryScannerAGridOfSeveralRows) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12)};
  for (int i = 1; i <= 40; ++i) {
    fixture::Row row;
    row.values = {fixture::Value(i), fixture::Value("NAME" + std::to_string(i))};
    spec.rows.push_back(std::move(row));
  }
  const std::string path = work_->File("MANY.DAT");
  fixture::WriteDataFile(path, spec);
  std::vector<NewScn2*> scanners;
  for (int i = 0; i < 3; ++i) {
    ui::StartThread([&] { scanners.push_back(NewScn2::Start(path, true)); });
    Pump(30);
  }
  ASSERT_EQ(scanners.size(), 3u);
  for (NewScn2* s : scanners) ASSERT_NE(s, nullptr);
  QMdiArea* area = frame->mdiArea();
  const QRect workspace = area->viewport()->rect();
  auto check = [&](const char* how) {
    std::vector<QPoint> corners;
    for (NewScn2* s : scanners) {
      const QRect g = s->container()->geometry();
      EXPECT_TRUE(workspace.contains(g)) << how << " " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
      EXPECT_GE(s->list()->rowsThatFit(), NewScn2::kUsefulRows) << how;
      EXPECT_EQ(s->list()->model()->rowCount(), s->list()->rowsThatFit()) << how;  // the page fills the grid
      for (const QPoint& c : corners) EXPECT_NE(c, g.topLeft()) << how;
      corners.push_back(g.topLeft());
    }
  };
  frame->menuAction("?CASCADE")->trigger();
  Pump(30);
  check("cascade");
  frame->menuAction("?TILE")->trigger();
  Pump(30);
  check("tile");
  // Tiled windows never cover one another.
  for (std::size_t i = 0; i < scanners.size(); ++i)
    for (std::size_t j = i + 1; j < scanners.size(); ++j)
      EXPECT_FALSE(scanners[i]->container()->geometry().intersects(scanners[j]->container()->geometry()))
          << "tiled scanners " << i + 1 << " and " << j + 1 << " overlap";
  for (NewScn2* s : scanners) s->closeWindow();
  Pump(30);
}

// A file of 40 records and a key on its name, for the scanners of the frame's tests.
std::string WriteManyFile(const std::string& path) {
  fixture::DataFileSpec spec;
  spec.fields = {fixture::Long("TST:ID"), fixture::String("TST:NAME", 12)};
  spec.keys = {{"TST:BY_NAME", {2}}};
  for (int i = 1; i <= 40; ++i) {
    fixture::Row row;
    row.values = {fixture::Value(i), fixture::Value("NAME" + std::to_string(i))};
    spec.rows.push_back(std::move(row));
  }
  fixture::WriteDataFile(path, spec);
  fixture::KeyFileSpec key;
  key.keyLength = 12;
  key.entries = fixture::KeyEntriesFor(spec, 1);
  fixture::WriteKeyFile(KeyFilePath(path, 1), key);
  return path;
}

// The key on the focused control, as the user presses it. The frame is made
// active first, as a window manager makes it when a dialog closes (the
// offscreen platform leaves no window active).
void PressOnFocus(QWidget* frame, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  frame->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : frame, static_cast<Qt::Key>(key), mods);
}

// Ctrl+F, Ctrl+G, F3 and Shift+F3 act in the active scanner wherever its
// focus is (after Tab, after Cascade); Ctrl+F4 closes it; Enter on an entry
// of Sort By's open list chooses the order and opens nothing else.
TEST_F(CommandsTest, TheScannersKeysActWhereverItsFocusIs) {
  const std::string path = WriteManyFile(work_->File("MANY.DAT"));
  std::vector<NewScn2*> scanners;
  for (int i = 0; i < 2; ++i) {
    ui::StartThread([&] { scanners.push_back(NewScn2::Start(path, true)); });
    Pump(30);
  }
  ASSERT_EQ(scanners.size(), 2u);
  for (NewScn2* s : scanners) ASSERT_NE(s, nullptr);
  QMdiArea* area = frame->mdiArea();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
  NewScn2* second = scanners[1];
  area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(second->container()));
  second->list()->setFocus();
  Pump();

  std::vector<QWidget*> owners;
  ModalAnswers answers;
  auto answer = [&owners](QWidget* w) {
    owners.push_back(w->parentWidget());
    qobject_cast<QDialog*>(w)->reject();
  };
  for (int i = 0; i < 4; ++i) answers.Add(answer);
  PressOnFocus(frame, Qt::Key_Tab);
  Pump();
  ASSERT_NE(QApplication::focusWidget(), second->list());
  PressOnFocus(frame, Qt::Key_G, Qt::ControlModifier);
  Pump();
  frame->menuAction("?CASCADE")->trigger();
  Pump();
  PressOnFocus(frame, Qt::Key_F, Qt::ControlModifier);
  Pump();
  PressOnFocus(frame, Qt::Key_F3);  // no find yet: the Find window
  Pump();
  PressOnFocus(frame, Qt::Key_F3, Qt::ShiftModifier);
  Pump();
  EXPECT_EQ(answers.titles, (std::vector<std::string>{"Go To Record", "Find", "Find", "Find"}));
  for (QWidget* owner : owners) EXPECT_EQ(owner, second) << "the active scanner answers";

  // Ctrl+F4 closes the active scanner, whatever has the focus in it.
  NewScn2* first = scanners[0];
  area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->container()));
  first->findChild<QComboBox*>("?LIST3")->setFocus();
  PressOnFocus(frame, Qt::Key_F4, Qt::ControlModifier);
  Pump(30);
  ASSERT_EQ(area->subWindowList().size(), 1);
  EXPECT_EQ(area->subWindowList().front(), second->container());
  EXPECT_EQ(NewScn2::Running(), 1);

  // Sort By's open list: Down, Enter chooses the key; no form opens.
  auto* sortBy = second->findChild<QComboBox*>("?LIST3");
  ASSERT_NE(sortBy, nullptr);
  sortBy->setFocus();
  sortBy->showPopup();
  Pump();
  QAbstractItemView* popup = sortBy->view();
  ASSERT_TRUE(popup->isVisible());
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  Pump(50);
  EXPECT_EQ(answers.titles.size(), 4u) << "nothing opened: " << answers.titles.back();
  EXPECT_EQ(second->grid().order(), 1);
  for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
  Pump(30);
}

TEST_F(CommandsTest, TheEditItemsActOnTheFocusedTextControl) {
  auto* edit = new QLineEdit("alpha beta");
  frame->mdiArea()->addSubWindow(edit)->show();
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  edit->setSelection(0, 5);
  frame->menuAction("?COPY")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
  frame->menuAction("?DELETE")->trigger();
  EXPECT_EQ(edit->text(), " beta");
  frame->menuAction("?UNDO")->trigger();
  EXPECT_EQ(edit->text(), "alpha beta");
  edit->setSelection(6, 4);
  frame->menuAction("?CUT")->trigger();
  EXPECT_EQ(edit->text(), "alpha ");
  edit->setCursorPosition(0);
  frame->menuAction("?PASTE")->trigger();
  EXPECT_EQ(edit->text(), "betaalpha ");
  // Delete without a selection leaves the text alone.
  frame->menuAction("?DELETE")->trigger();
  EXPECT_EQ(edit->text(), "betaalpha ");
}

TEST_F(CommandsTest, TheWindowMenuArrangesAndListsTheOpenWindows) {
  shell::StartSetupOptions();
  shell::StartAbout();
  auto* menu = qobject_cast<QMenu*>(frame->menuAction("?TILE")->parent());
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QStringList listed;
  for (QAction* a : menu->actions()) {
    if (a->isCheckable()) listed << a->text();
  }
  EXPECT_EQ(listed, (QStringList{"&1 Setup Options", "&2 About QRX"}));
  // Choosing an entry brings its window forward.
  for (QAction* a : menu->actions()) {
    if (a->text() == "&1 Setup Options") a->trigger();
  }
  EXPECT_EQ(frame->mdiArea()->activeSubWindow()->windowTitle(), "Setup Options");
  auto subs = frame->mdiArea()->subWindowList();
  subs[0]->move(5, 5);
  subs[1]->move(5, 5);
  frame->menuAction("?TILE")->trigger();
  EXPECT_NE(subs[0]->pos(), subs[1]->pos());
  frame->menuAction("?CASCADE")->trigger();
  EXPECT_NE(subs[0]->pos(), subs[1]->pos());
  subs[0]->showMinimized();
  frame->menuAction("?ARRANGE")->trigger();
  EXPECT_EQ(subs[0]->geometry().bottom(), frame->mdiArea()->viewport()->height() - 1);
}

// --- Recent files, the last session and dropped files ------------------------

// The File menu lists the files opened last, newest first; one that no
// longer exists is said so when chosen and taken off the list.
TEST_F(CommandsTest, RecentFilesOpenFromTheFileMenu) {
  const std::string gone = work_->File("GONE.DAT");
  ASSERT_TRUE(AddRecentFile(AppProfile(), gone));
  ASSERT_TRUE(AddRecentFile(AppProfile(), work_->File("adv3.dat")));
  ASSERT_TRUE(AddRecentFile(AppProfile(), work_->File("CUSTOMER.DAT")));
  auto* file = qobject_cast<QMenu*>(frame->menuAction("?OPEN")->parent());
  ASSERT_NE(file, nullptr);
  emit file->aboutToShow();
  std::vector<std::string> items;
  for (QAction* a : file->actions())
    if (a->objectName().startsWith("?RECENT")) items.push_back(a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"&1 CUSTOMER.DAT", "&2 adv3.dat", "&3 GONE.DAT"}));
  EXPECT_TRUE(frame->menuAction("?CLEARRECENT")->isEnabled());
  // The second: Scanner Screen Options, then the scan.
  ModalAnswers answers;
  bool checked = true;
  answers.Add(Scanopts(&checked));
  file->findChild<QAction*>("?RECENT2")->trigger();
  Pump(100);
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, work_->File("adv3.dat"));
  // The third no longer exists.
  file->findChild<QAction*>("?RECENT3")->trigger();
  Pump(50);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "Recent Files");
  EXPECT_NE(presenter.shown[0].text.find(gone), std::string::npos);
  EXPECT_EQ(scans_.size(), 1u);
  EXPECT_EQ(RecentFiles(AppProfile()).size(), 2u);
  // Clear empties the list.
  frame->menuAction("?CLEARRECENT")->trigger();
  EXPECT_TRUE(RecentFiles(AppProfile()).empty());
  emit file->aboutToShow();
  EXPECT_FALSE(frame->menuAction("?CLEARRECENT")->isEnabled());
}

// Files dropped on the frame open as Open opens them, each after its options.
TEST_F(CommandsTest, DroppedFilesOpenEachAsOpenDoes) {
  ModalAnswers answers;
  bool first = true, second = true;
  answers.Add(Scanopts(&first));
  answers.Add(Scanopts(&second));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(work_->File("CUSTOMER.DAT"))),
                QUrl::fromLocalFile(QString::fromStdString(work_->File("adv3.dat")))});
  const QPoint at = frame->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &drop);
  Pump(200);
  ASSERT_EQ(scans_.size(), 2u);
  std::vector<std::string> paths{scans_[0].path, scans_[1].path};
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{work_->File("CUSTOMER.DAT"), work_->File("adv3.dat")}));
}

// Reopen Last Session opens the files that were open when the program ended.
TEST_F(CommandsTest, ReopenLastSessionOpensTheFilesOpenAtTheEnd) {
  ASSERT_TRUE(SaveSessionFiles(AppProfile(), {work_->File("CUSTOMER.DAT"), work_->File("MISSING.DAT")}));
  auto* file = qobject_cast<QMenu*>(frame->menuAction("?OPEN")->parent());
  emit file->aboutToShow();
  ASSERT_TRUE(frame->menuAction("?REOPEN")->isEnabled());
  ModalAnswers answers;
  bool checked = true;
  answers.Add(Scanopts(&checked));
  frame->menuAction("?REOPEN")->trigger();
  Pump(200);
  ASSERT_EQ(scans_.size(), 1u);
  EXPECT_EQ(scans_[0].path, work_->File("CUSTOMER.DAT"));
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_NE(presenter.shown[0].text.find("MISSING.DAT"), std::string::npos);
  // Closing the frame keeps the files open then (none here).
  frame->close();
  Pump();
  EXPECT_TRUE(LastSessionFiles(AppProfile()).empty());
}

}  // namespace
}  // namespace vsk::testing
