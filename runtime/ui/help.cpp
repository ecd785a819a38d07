/*
 * Shows an HTML manual in a single reusable window and finds the topic for the widget where F1 was
 * pressed. The manual is cut into topics at its h2 headings; their anchors tie together the
 * contents list, the search results and the browser's position. The Show functions go through
 * EnsureWindow, which creates and loads the window on demand, so the source must be set before the
 * first of them runs. Widgets carry their topic as a dynamic property, which the application-wide
 * key filter looks up.
 */
#include "runtime/ui/help.h"

#include "runtime/ui/framewindow.h"
#include "runtime/ui/placement.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QShortcut>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cctype>


namespace vsk::ui {

namespace {
// Works byte by byte and keeps the length, so positions found in the lowered copy are valid in the
// original text; AnchorIn and ParseHelpTopics depend on that.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Text without tags, with the few entities the manual uses decoded.
std::string StripTags(std::string_view html) {
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') { inTag = false; out += ' '; }
    else if (!inTag) out += c;
  }
  const std::pair<const char*, const char*> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
  for (const auto& [from, to] : entities) {
    std::size_t pos = 0;
    while ((pos = out.find(from, pos)) != std::string::npos) {
      out.replace(pos, std::string_view(from).size(), to);
      // Continues after the replacement, so a decoded "&" is not matched again in the same pass:
      // "&amp;amp;" becomes "&amp;" here, not "&".
      pos += std::string_view(to).size();
    }
  }
  // Collapse white space.
  std::string tidy;
  bool space = false;
  for (char c : out) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Only notes that a space is due; it is written before the next visible character. Leading
      // and trailing blanks therefore vanish, and "  a \n b " becomes "a b".
      space = !tidy.empty();
    } else {
      if (space) tidy += ' ';
      tidy += c;
      space = false;
    }
  }
  return tidy;
}

// Searches the lowered copy but cuts from the original, so the anchor keeps its case. A name
// attribute wins over an id, wherever they stand in the heading; without either the result is
// empty.
std::string AnchorIn(std::string_view heading) {
  std::string lower = Lower(heading);
  for (const char* attr : {"name=\"", "id=\""}) {
    std::size_t p = lower.find(attr);
    if (p == std::string::npos) continue;
    p += std::string_view(attr).size();
    std::size_t e = heading.find('"', p);
    if (e == std::string_view::npos) continue;
    return std::string(heading.substr(p, e - p));
  }
  return {};
}

// The window pointer clears itself when Qt deletes the window, while the source address stays for
// the next one.
struct HelpState {
  QString url;
  QPointer<HelpWindow> window;
};
HelpState& State() {
  static HelpState s;
  return s;
}

// QFile wants resources as ":/path", so "qrc:/a.html" is read as ":/a.html"; text that is neither
// a resource nor a file URL is taken as a plain path. A file that cannot be opened gives an empty
// string, and so an empty topic list.
QString ReadSource(const QString& url) {
  QUrl u(url);
  QString path = u.scheme() == "qrc" ? ":" + u.path() : (u.isLocalFile() ? u.toLocalFile() : url);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

HelpWindow* EnsureWindow() {
  HelpState& s = State();
  // A help window opened over a modal window must not be blocked by it.
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = FrameWindow();
  if (s.window && s.window->parentWidget() != parent) {
    // Changing the parent hides the window, which the show() below undoes; Qt::Window keeps it a
    // top-level window instead of a child inside the new parent.
    s.window->setParent(parent, Qt::Window);
  }
  if (!s.window) {
    s.window = new HelpWindow(parent);
    // Closing destroys the window, so the next request builds a fresh one and reads the manual
    // again.
    s.window->setAttribute(Qt::WA_DeleteOnClose);
    s.window->load(s.url);
    // Over the window it helps with, inside the screen.
    FitOnScreen(s.window, true);
  }
  s.window->show();
  s.window->raise();
  s.window->activateWindow();
  return s.window;
}
}  // namespace

// A topic runs from one h2 to the next, or to the end of the text. Text before the first h2 is
// ignored, and a heading without its closing tag ends the parse, keeping the topics found so far.
std::vector<HelpTopic> ParseHelpTopics(std::string_view html) {
  std::vector<HelpTopic> topics;
  const std::string lower = Lower(html);
  std::size_t pos = lower.find("<h2");
  while (pos != std::string::npos) {
    std::size_t headEnd = lower.find("</h2>", pos);
    if (headEnd == std::string::npos) break;
    std::size_t next = lower.find("<h2", headEnd);
    std::string_view heading = html.substr(pos, headEnd - pos);
    // Skips the five characters of "</h2>".
    std::size_t bodyStart = headEnd + 5;
    std::string_view body = html.substr(bodyStart, (next == std::string::npos ? html.size() : next) - bodyStart);
    HelpTopic t;
    t.anchor = AnchorIn(heading);
    t.title = StripTags(heading.substr(heading.find('>') + 1));
    t.text = StripTags(body);
    // Without an anchor the browser could not be sent to the topic, so it is left out of both the
    // contents and the search.
    if (!t.anchor.empty()) topics.push_back(std::move(t));
    pos = next;
  }
  return topics;
}

// Returns indexes into topics, in manual order. Each word must occur somewhere in the title or
// text, also inside a longer word: "win op" finds "Opening windows".
std::vector<std::size_t> SearchHelpTopics(const std::vector<HelpTopic>& topics, std::string_view query) {
  std::vector<std::string> words;
  std::string word;
  for (char c : Lower(query)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is emptied before the next word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<std::size_t> hits;
  // Without this, a blank query would match every topic, as no word could fail.
  if (words.empty()) return hits;
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const std::string hay = Lower(topics[i].title + " " + topics[i].text);
    bool all = true;
    for (const std::string& w : words) all = all && hay.find(w) != std::string::npos;
    if (all) hits.push_back(i);
  }
  return hits;
}

// "~Browse" and "#Browse" both become "Browse"; a topic made up only of such marks, or empty,
// leads to "Contents".
std::string HelpAnchor(std::string_view topic) {
  while (!topic.empty() && (topic.front() == '~' || topic.front() == '#')) topic.remove_prefix(1);
  return topic.empty() ? std::string("Contents") : std::string(topic);
}

// A window already open keeps the source it was loaded with; the new one takes effect when the
// next window is created.
void SetHelpSource(const QString& url) { State().url = url; }

void ShowHelpTopic(const std::string& topic) {
  HelpWindow* w = EnsureWindow();
  w->showContentsTab();
  w->showTopic(HelpAnchor(topic));
}
void ShowHelpContents() { ShowHelpTopic(kContentsTopic); }
void ShowHelpSearch() {
  HelpWindow* w = EnsureWindow();
  // A newly made window has shown no topic yet, so the text pane is filled first; a topic already
  // on view stays.
  if (w->currentAnchor().empty()) w->showTopic("Contents");
  w->showSearchTab();
}
void ShowHelpOnHelp() { ShowHelpTopic(kUsingHelpTopic); }
void CloseHelp() {
  if (State().window) State().window->close();
}
HelpWindow* CurrentHelpWindow() { return State().window; }

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("?HELPWINDOW");
  setWindowTitle("Veskor 2.2 Help");
  // F1 pressed inside the help window then leads to the topic on using help.
  SetHelpTopic(this, kUsingHelpTopic);
  tabs_ = new QTabWidget;
  tabs_->setObjectName("?HELPTABS");
  contents_ = new QListWidget;
  contents_->setObjectName("?HELPCONTENTS");
  tabs_->addTab(contents_, "Contents");
  auto* searchPage = new QWidget;
  auto* searchLayout = new QVBoxLayout(searchPage);
  searchText_ = new QLineEdit;
  searchText_->setObjectName("?HELPSEARCHTEXT");
  searchText_->setPlaceholderText("Words to find");
  results_ = new QListWidget;
  results_->setObjectName("?HELPRESULTS");
  searchLayout->addWidget(searchText_);
  searchLayout->addWidget(results_);
  tabs_->addTab(searchPage, "Search");
  browser_ = new QTextBrowser;
  browser_->setObjectName("?HELPTEXT");
  browser_->setOpenLinks(true);
  auto* split = new QSplitter;
  split->addWidget(tabs_);
  split->addWidget(browser_);
  split->setStretchFactor(1, 3);
  // A Close button and Esc, as every other window of the program has.
  auto* close = new QPushButton("Close");
  close->setObjectName("?HELPCLOSE");
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // The shortcut works with the focus on any child of this window, but not in the program's other
  // windows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 0, 6, 6);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);
  resize(760, 520);

  // Both lists store the anchor under Qt::UserRole, so one handler serves them. Where a click also
  // activates the item it runs twice, ending on the same topic.
  auto open = [this](QListWidgetItem* item) {
    if (item) showTopic(item->data(Qt::UserRole).toString().toStdString());
  };
  connect(contents_, &QListWidget::itemActivated, this, open);
  connect(contents_, &QListWidget::itemClicked, this, open);
  connect(results_, &QListWidget::itemActivated, this, open);
  connect(results_, &QListWidget::itemClicked, this, open);
  connect(searchText_, &QLineEdit::textChanged, this, [this] { runSearch(); });
  // Links followed in the text do not pass through showTopic; this keeps current_ in step with
  // them.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
    current_ = url.fragment().toStdString();
  });
}

// Must run before showTopic, which checks anchors against topics_ and builds its address from
// url_.
void HelpWindow::load(const QString& url) {
  url_ = url;
  topics_ = ParseHelpTopics(ReadSource(url).toStdString());
  contents_->clear();
  for (const HelpTopic& t : topics_) {
    auto* item = new QListWidgetItem(QString::fromStdString(t.title), contents_);
    item->setData(Qt::UserRole, QString::fromStdString(t.anchor));
  }
}

void HelpWindow::showTopic(const std::string& anchor) {
  bool known = false;
  for (const HelpTopic& t : topics_) known = known || t.anchor == anchor;
  // An unknown anchor falls back to "Contents" instead of leaving the reader at an arbitrary
  // place.
  const std::string target = known ? anchor : std::string("Contents");
  QUrl url(url_);
  url.setFragment(QString::fromStdString(target));
  browser_->setSource(url);
  browser_->scrollToAnchor(QString::fromStdString(target));
  current_ = target;
  for (int i = 0; i < contents_->count(); ++i) {
    if (contents_->item(i)->data(Qt::UserRole).toString().toStdString() == target) {
      // Selecting a row in code emits neither itemClicked nor itemActivated, so showTopic is not
      // entered again.
      contents_->setCurrentRow(i);
    }
  }
}

// The tab numbers follow the order of the addTab calls in the constructor.
void HelpWindow::showContentsTab() { tabs_->setCurrentIndex(0); }
void HelpWindow::showSearchTab() {
  tabs_->setCurrentIndex(1);
  searchText_->setFocus();
}

void HelpWindow::runSearch() {
  results_->clear();
  for (std::size_t i : SearchHelpTopics(topics_, searchText_->text().toStdString())) {
    auto* item = new QListWidgetItem(QString::fromStdString(topics_[i].title), results_);
    item->setData(Qt::UserRole, QString::fromStdString(topics_[i].anchor));
  }
}

namespace {
// F1 anywhere shows the help topic of the window it was pressed in.
class HelpKey : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Requires no modifier at all, so Shift+F1 and the like reach the widget as usual.
      if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        // An application filter also sees keys sent to objects that are not widgets, such as the
        // native window; those pass on, and the key is handled when it reaches a widget.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
          ShowHelpTopic(HelpTopicFor(w));
          return true;
        }
      }
    }
    return false;
  }
};
}  // namespace

void InstallHelpKey() {
  static HelpKey* filter = nullptr;
  // Repeated calls install one filter. A call made before the application exists does nothing, and
  // a later one can still install it.
  if (!filter && qApp) {
    filter = new HelpKey;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
  }
}

namespace {
const char* const kTopicProperty = "vskHelpTopic";
}  // namespace

// Setting an empty topic acts like setting none, since the lookup skips empty values.
void SetHelpTopic(QWidget* window, const std::string& topic) {
  if (window) window->setProperty(kTopicProperty, QString::fromStdString(topic));
}

std::string HelpTopicFor(const QWidget* widget) {
  // The nearest widget with a topic wins. The walk goes on past a window to its parent window, so
  // a dialog without a topic uses its owner's.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kTopicProperty);
    if (v.isValid() && !v.toString().isEmpty()) return v.toString().toStdString();
  }
  return kContentsTopic;
}

}  // namespace vsk::ui
