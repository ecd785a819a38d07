#pragma once
// The program's help: one HTML manual (a Qt resource) with one anchor per topic
// that a window names ("~Contents", "~Scanning_the_File", ...), shown in a help
// window with a contents list, a search and a page on using help.
//
// Topics in the HTML: each topic starts with an <h2> heading that holds its
// anchor, <h2><a name="Scanning_the_File"></a>Scanning the File</h2>, and runs
// to the next <h2>. The page on using help is the topic "Using_Help".
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace vsk::ui {

struct HelpTopic {
  std::string anchor;  // "Scanning_the_File"
  std::string title;   // the heading's text
  std::string text;    // the topic's text without tags, for the search
};

// Toolkit-free: the topics of a manual, in their order.
std::vector<HelpTopic> ParseHelpTopics(std::string_view html);
// Indexes of the topics whose title or text holds every word of the query,
// without regard to case; empty for an empty query.
std::vector<std::size_t> SearchHelpTopics(const std::vector<HelpTopic>& topics, std::string_view query);
// A window's topic name to its anchor: "~Scanning_the_File" -> "Scanning_the_File";
// an empty name gives "Contents".
std::string HelpAnchor(std::string_view topic);

inline constexpr const char* kContentsTopic = "~Contents";
inline constexpr const char* kUsingHelpTopic = "~Using_Help";

// Names the help topic of a window (a procedure names its own; the frame,
// which is none, through this).
void SetHelpTopic(QWidget* window, const std::string& topic);
// The help topic for a widget: the nearest one its window or a window around
// it names, "~Contents" when none does. F1 anywhere shows this topic, once
// InstallHelpKey has run (the frame and every procedure run it).
std::string HelpTopicFor(const QWidget* widget);
void InstallHelpKey();

// Names the program's help (the analogue of naming the help file).
void SetHelpSource(const QString& url);  // e.g. "qrc:/help/veskor22.html"

// Open (or raise) the help window.
void ShowHelpTopic(const std::string& topic);
void ShowHelpContents();
void ShowHelpSearch();
void ShowHelpOnHelp();
void CloseHelp();

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  void load(const QString& url);
  void showTopic(const std::string& anchor);
  void showContentsTab();
  void showSearchTab();
  const std::vector<HelpTopic>& topics() const { return topics_; }
  const std::string& currentAnchor() const { return current_; }
  QTextBrowser* browser() const { return browser_; }

 private:
  void runSearch();

  QString url_;
  std::vector<HelpTopic> topics_;
  std::string current_;
  QTabWidget* tabs_ = nullptr;
  QListWidget* contents_ = nullptr;
  QLineEdit* searchText_ = nullptr;
  QListWidget* results_ = nullptr;
  QTextBrowser* browser_ = nullptr;
};

// The help window while it is open, else null.
HelpWindow* CurrentHelpWindow();

}  // namespace vsk::ui
