#pragma once
// The list control of the dictionary's browse windows: shows the page of a
// Browse in a table view with a separate scroll thumb (1 to 100), and turns
// the user's keys, clicks, wheel, thumb and pop-up menu into the Browse's
// operations. Insert, Change, Delete and Select act the same from a button,
// a key or the menu, whether or not the window shows the matching button.
//
// The widget is named after its control ("?BROWSE:1"); the view inside it
// has the focus and takes the keys.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/browse.h"
#include "runtime/ui/icons.h"
#include "runtime/ui/listformat.h"

class QMenu;
class QPushButton;
class QScrollBar;
class QStandardItemModel;
class QTableView;

namespace vsk {

// The columns of a browse: each field with the picture of the format's column
// in the same place (none past the format's last column).
std::vector<BrowseColumn> BrowseColumns(const char* format, std::initializer_list<const char*> fields);

// A push button of a list window, named after its control ("?CLOSE"); never
// a default button.
QPushButton* ListButton(QWidget* parent, const char* controlName, const char* text, const char* tip, ui::IconName icon);

class BrowseList : public QWidget {
  Q_OBJECT

 public:
  enum class Action { Insert = 1, Change = 2, Delete = 3, Select = 4 };

  // format: the list's designed format text (headers, widths, pictures of
  // the browse's columns, in their order).
  BrowseList(std::unique_ptr<Browse> browse, const std::string& controlName, const std::string& format,
             QWidget* parent = nullptr);
  ~BrowseList() override;

  Browse& browse() { return *browse_; }
  QTableView* view() const { return view_; }
  QScrollBar* thumbBar() const { return thumb_; }

  // A saved format: applied (headers and widths) when it describes the same
  // columns; otherwise the designed format stays.
  void applyFormat(const std::string& format);
  // The format text with the columns' current widths.
  std::string currentFormat() const;
  const std::string& designedFormat() const { return designed_; }

  // offersSelect: the menu has a Select item; selecting: the window was called
  // to select (Select enabled, double click selects).
  void setSelect(bool offersSelect, bool selecting);
  // Runs the update form for Insert, Change and Delete (the request handed to the form).
  void setForm(Browse::Form form) { form_ = std::move(form); }

  void start(int order, bool fromBuffer);
  void selectOrder(int order);
  void refreshPage();
  // Insert, Change, Delete or Select, as a button, key or menu item asks.
  void act(Action action);
  // The button of an action ("?CHANGE:3"), with the action's text and tool
  // tip; a click acts as the key or menu item does.
  QPushButton* actionButton(Action action, const std::string& controlName, QWidget* parent);

  // The pop-up menu as a right click would show it now (caller owns it);
  // each item's data is its Action number.
  QMenu* makePopupMenu(QWidget* parent = nullptr) const;

  // The texts of the shown rows' cells, as the screen shows them.
  std::vector<std::vector<QString>> shownRows() const;

 signals:
  void selectRequested();
  // A read failed ("Record Retrieval Error" shown): the window closes.
  void readFailed();
  // Insert, Change or Delete finished with this response.
  void updated(int request, int response);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void afterMove(bool ok);
  void showPage();
  void updatePageSize();
  void thumbAction(int action);
  void showPopupMenu(const QPoint& pos);
  void fitColumns();

  std::unique_ptr<Browse> browse_;
  std::string designed_;
  std::vector<ui::ListColumn> columns_;
  QTableView* view_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QScrollBar* thumb_ = nullptr;
  Browse::Form form_;
  bool offersSelect_ = false;
  bool selecting_ = false;
  bool started_ = false;
  bool syncing_ = false;
  bool busy_ = false;
  bool failedSignalled_ = false;
  // Columns widen to their widest text (a number's widest possible one) until
  // the user sizes them; a saved width other than the designed one is the user's.
  std::vector<bool> userSized_;
  bool sizing_ = false;  // the program is setting widths
};

}  // namespace vsk
