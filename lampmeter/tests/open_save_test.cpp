// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser: its lists and reactions over a folder tree in memory, and the real window over
// real temporary folders, driven with keys and clicks.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "common/testing/fake_platform.h"
#include "common/testing/row_name.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/open_save_logic.h"
#include "lampmeter/open_save_window.h"
#include "lampmeter/read_item.h"

// Failure messages show a colour by its name.
inline void PrintTo(const QColor& colour, std::ostream* out) {
  *out << colour.name().toStdString();
}

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using Listing = ChooserFileSystem::Listing;

// A folder tree in memory: every folder is a key; a listing may be made to fail.
class MemoryFileSystem final : public ChooserFileSystem {
 public:
  void AddFolder(const QString& path, QStringList files = {}) {
    folders_[path].files = files;
    if (path == u"/") return;
    const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
    if (!folders_.count(parent)) AddFolder(parent);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!folders_[parent].folders.contains(name)) folders_[parent].folders.push_back(name);
  }
  void Fail(const QString& path, const QString& error) {
    folders_[path].status = Listing::Status::kFailed;
    folders_[path].error = error;
  }

  QStringList MountPoints() override { return mounts; }
  bool IsFolder(const QString& path) override { return folders_.count(path) > 0; }
  Listing List(const QString& folder) override {
    auto it = folders_.find(folder);
    if (it == folders_.end())
      return Listing{Listing::Status::kMissing, {}, {}, QStringLiteral("missing")};
    return it->second;
  }
  QString CurrentFolder() override { return current; }
  bool SetCurrentFolder(const QString& folder) override {
    if (!IsFolder(folder)) return false;
    current = folder;
    return true;
  }

  QStringList mounts{QStringLiteral("/")};
  QString current = QStringLiteral("/");

 private:
  std::map<QString, Listing> folders_;
};

struct PatternRow {
  const char* name;
  const char* file;
  const char* pattern;
  bool matches;
};

class FilePatternTest : public testing::TestWithParam<PatternRow> {};

TEST_P(FilePatternTest, MatchesAsTheChooserDoes) {
  const PatternRow& row = GetParam();
  EXPECT_EQ(MatchesFilePattern(QString::fromUtf8(row.file), QString::fromUtf8(row.pattern)),
            row.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FilePatternTest,
    testing::Values(PatternRow{"UpperPatternLowerName", "a.wav", "*.WAV", true},
                    PatternRow{"LowerPatternUpperName", "A.WAV", "*.wav", true},
                    PatternRow{"AnotherExtensionAfter", "a.wav.txt", "*.WAV", false},
                    PatternRow{"StarDotStarWithoutADot", "README", "*.*", true},
                    PatternRow{"SecondOfTwoPatterns", "notes.txt", "*.WAV;*.TXT", true},
                    PatternRow{"QuestionMarkIsOneCharacter", "ab.wav", "?.wav", false},
                    PatternRow{"QuestionMarkMatchesOne", "b.wav", "?.wav", true},
                    PatternRow{"BracketsAreOrdinary", "x[1].wav", "x[1].*", true},
                    PatternRow{"StarAndQuestionMarkMixed", "sweep.wav", "s*p.w?v", true},
                    PatternRow{"EmptyPatternMatchesNothing", "sweep.wav", "", false}),
    testing_support::RowName());

// The chooser's logic over a tree in memory, opened as the main window opens it.
class ChooserLogicTest : public testing::Test {
 protected:
  void SetUp() override {
    files.AddFolder(QStringLiteral("/"), {QStringLiteral("A.WAV"), QStringLiteral("boot.txt")});
    files.AddFolder(QStringLiteral("/home/u/wav"),
                    {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    files.AddFolder(QStringLiteral("/home/u/docs"), {QStringLiteral("note.txt")});
    files.AddFolder(QStringLiteral("/media/usb/music"), {QStringLiteral("m.wav")});
    files.mounts = {QStringLiteral("/"), QStringLiteral("/media/usb"), QStringLiteral("/media/cd")};
    files.current = QStringLiteral("/home/u/wav");
  }

  void OpenForReading() {
    logic.onClose = [this] { ++closes; };
    logic.Open();
    logic.SetTitle(QStringLiteral("読込"));
    logic.SetNameText(QStringLiteral("*.WAV"));
    ASSERT_TRUE(logic.ApplyFileName(logic.NameText()));
    logic.SetFilePattern(QStringLiteral("*.WAV"));
  }

  MemoryFileSystem files;
  FakeDesktop desktop;
  QString chosen = QStringLiteral("earlier");
  int16_t cancelled = 0;
  DriveFolders driveFolders;
  OpenSaveLogic logic{files, desktop, chosen, cancelled, driveFolders};
  int closes = 0;
};

TEST_F(ChooserLogicTest, OpensOnTheCurrentFolderWithTheListsAtRest) {
  OpenForReading();
  EXPECT_EQ(logic.FilePath(), u"/home/u/wav");
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(logic.FolderLabel(), u"/home/u/wav");
  EXPECT_EQ(logic.Drive(), u"/");
  EXPECT_EQ(logic.FileNames(), QStringList({"a.wav", "b.wav"}));
  EXPECT_EQ(logic.NameText(), u"*.WAV");
  std::vector<QString> shown;
  for (const auto& entry : logic.FolderEntries()) shown.push_back(entry.path);
  EXPECT_EQ(shown, (std::vector<QString>{"/", "/home", "/home/u", "/home/u/wav"}));
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(closes, 0);
}

TEST_F(ChooserLogicTest, TheChoiceAddsNoSecondSeparatorInTheRoot) {
  OpenForReading();
  ASSERT_TRUE(logic.ApplyFileName(QStringLiteral("/")));
  EXPECT_EQ(logic.FileNames(), QStringList({"A.WAV"}));
  logic.DoubleClickFile(0);
  EXPECT_EQ(chosen, u"/A.WAV");
  EXPECT_EQ(closes, 1);
}

TEST_F(ChooserLogicTest, AFolderTextMovesAllThreeListsAndTheCurrentFolder) {
  OpenForReading();
  logic.SetNameText(QStringLiteral("../docs"));
  logic.TakeName();
  EXPECT_EQ(logic.FilePath(), u"/home/u/docs");
  EXPECT_EQ(logic.FolderPath(), u"/home/u/docs");
  EXPECT_EQ(logic.FolderLabel(), u"/home/u/docs");
  EXPECT_EQ(files.current, u"/home/u/docs");
  EXPECT_EQ(logic.NameText(), u"*.WAV");  // the pattern again
  EXPECT_TRUE(logic.FileNames().isEmpty());
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(ChooserLogicTest, AFolderOnAnotherDriveMovesTheDriveListFirstAndComesToRestThere) {
  OpenForReading();
  logic.SetNameText(QStringLiteral("/media/usb/music"));
  logic.TakeName();
  EXPECT_EQ(logic.Drive(), u"/media/usb");
  EXPECT_EQ(logic.FolderPath(), u"/media/usb/music");
  EXPECT_EQ(logic.FilePath(), u"/media/usb/music");
  EXPECT_EQ(logic.FileNames(), QStringList({"m.wav"}));
  // Back to the root by the folder list's first entry: it lies on the first drive.
  logic.DoubleClickFolder(0);
  EXPECT_EQ(logic.Drive(), u"/");
  EXPECT_EQ(logic.FolderPath(), u"/");
  EXPECT_EQ(files.current, u"/");
}

TEST_F(ChooserLogicTest, EachDriveKeepsItsOwnCurrentFolder) {
  OpenForReading();
  logic.SetDrive(QStringLiteral("/media/usb"));
  EXPECT_EQ(logic.FolderPath(), u"/media/usb");  // never visited: its root
  logic.DoubleClickFolder(static_cast<int>(logic.FolderEntries().size()) - 1);
  EXPECT_EQ(logic.FolderPath(), u"/media/usb/music");
  logic.SetDrive(QStringLiteral("/"));
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(files.current, u"/home/u/wav");
  EXPECT_EQ(logic.NameText(), u"*.WAV");
  logic.SetDrive(QStringLiteral("/media/usb"));
  EXPECT_EQ(logic.FolderPath(), u"/media/usb/music");
  EXPECT_EQ(files.current, u"/media/usb/music");
}

TEST_F(ChooserLogicTest, ADriveThatCannotBeReadIsRefusedWithAMessage) {
  OpenForReading();
  files.Fail(QStringLiteral("/media/cd"), QStringLiteral("No medium found"));
  logic.SetDrive(QStringLiteral("/media/cd"));
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(u"/media/cd"));
  EXPECT_TRUE(desktop.shown[0].text.contains(u"No medium found"));
  EXPECT_EQ(logic.Drive(), u"/");
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(logic.FileNames(), QStringList({"a.wav", "b.wav"}));
  EXPECT_EQ(files.current, u"/home/u/wav");
  EXPECT_EQ(closes, 0);
}

// Opening in a folder that cannot be read still shows where the lists are, so that a parent
// folder can be double-clicked to get out.
TEST_F(ChooserLogicTest, AnUnreadableCurrentFolderIsReportedAndItsPathStillShown) {
  files.Fail(QStringLiteral("/home/u/wav"), QStringLiteral("Permission denied"));
  logic.Open();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(u"Permission denied"));
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(logic.FolderLabel(), u"/home/u/wav");
  EXPECT_TRUE(logic.FileNames().isEmpty());
  ASSERT_EQ(logic.FolderEntries().size(), 4u);
  logic.DoubleClickFolder(2);
  EXPECT_EQ(logic.FolderPath(), u"/home/u");
  EXPECT_EQ(files.current, u"/home/u");
}

TEST_F(ChooserLogicTest, ASearchThatFailsShowsItsErrorWithTheExclamationIcon) {
  OpenForReading();
  files.Fail(QStringLiteral("/home/u/docs"), QStringLiteral("Permission denied"));
  logic.SetNameText(QStringLiteral("../docs/x.wav"));
  logic.TakeName();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(u"Permission denied"));
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(logic.FilePath(), u"/home/u/wav");
}

TEST_F(ChooserLogicTest, AFileOutsideThePatternIsFoundByTheSearchAndNothingHappens) {
  OpenForReading();
  logic.SetNameText(QStringLiteral("../docs/note.txt"));
  logic.TakeName();
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(chosen, u"earlier");
  EXPECT_EQ(logic.FilePath(), u"/home/u/wav");
}

TEST_F(ChooserLogicTest, AMissingFileInAFolderPartChangesNothing) {
  OpenForReading();
  logic.SetNameText(QStringLiteral("/media/usb/music/gone.wav"));
  logic.TakeName();
  ASSERT_EQ(desktop.Texts(), std::vector<QString>{QStringLiteral("ファイルが存在しません。")});
  EXPECT_EQ(logic.FilePath(), u"/home/u/wav");
  EXPECT_EQ(logic.Drive(), u"/");
  EXPECT_EQ(logic.NameText(), u"/media/usb/music/gone.wav");
}

TEST_F(ChooserLogicTest, ANameThatDiffersOnlyInCaseChoosesTheStoredName) {
  OpenForReading();
  logic.SetNameText(QStringLiteral("B.WAV"));
  logic.TakeName();
  EXPECT_EQ(chosen, u"/home/u/wav/b.wav");
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(closes, 1);
}

// The list was filled at opening; a file copied into the folder since must still be chosen by its
// name, not silently ignored.
TEST_F(ChooserLogicTest, ANameOfAFileThatCameSinceTheListWasFilledChoosesIt) {
  OpenForReading();
  files.AddFolder(QStringLiteral("/home/u/wav"),
                  {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")});
  logic.SetNameText(QStringLiteral("c.wav"));
  logic.TakeName();
  EXPECT_EQ(chosen, u"/home/u/wav/c.wav");
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(ChooserLogicTest, ADoubleClickInSaveModeWritesThePathAndLeavesCancelledAlone) {
  OpenForReading();
  logic.SetTitle(QStringLiteral("保存"));
  cancelled = 0;
  logic.DoubleClickFile(1);
  EXPECT_EQ(chosen, u"/home/u/wav/b.wav");
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(closes, 1);
}

// The real window over real folders; the process's current folder is put back after each test.
class ChooserWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = QDir::cleanPath(tmp.path());
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub/deeper")));
    for (const char* name : {"a.wav", "B.WAV", "notes.txt", "sub/c.wav", ".hidden.wav"}) {
      QFile file(root + u'/' + QString::fromUtf8(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    ChosenPath = QStringLiteral("earlier");
    ChooserCancelled = 0;
  }
  void TearDown() override { QDir::setCurrent(previous); }

  // Prepared as the main window's read item prepares it, then shown without waiting.
  std::unique_ptr<OpenSaveWindow> Open(const QString& title = QStringLiteral("読込")) {
    auto window = std::make_unique<OpenSaveWindow>(desktop, LocalFileSystem::Program(), ChosenPath,
                                                   ChooserCancelled, driveFolders);
    PrepareForReading(*window);
    window->SetCaption(title);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  static QStringList Shown(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().trimmed());
    return out;
  }

  static void Type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  static void DoubleClick(QListWidget* list, int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  QTemporaryDir tmp;
  QString root;
  QString previous;
  FakeDesktop desktop;
  DriveFolders driveFolders;
};

TEST_F(ChooserWindowTest, OpensInTheCurrentFolderWithTheWavFilesAndTheNameFieldFocused) {
  auto window = Open();
  EXPECT_EQ(window->windowTitle(), u"読込");
  EXPECT_EQ(Shown(window->FileList()), QStringList({"a.wav", "B.WAV"}));
  EXPECT_EQ(window->NameField()->text(), u"*.WAV");
  EXPECT_EQ(window->NameField()->selectedText(), u"*");
  EXPECT_EQ(window->focusWidget(), window->NameField());
  EXPECT_EQ(window->Logic().FolderLabel(), root);
  EXPECT_TRUE(Shown(window->FolderList()).contains(u"sub"));
  EXPECT_TRUE(window->OkButton()->isDefault());
  EXPECT_EQ(window->DriveList()->currentText(), window->Logic().DriveOf(root));
  EXPECT_TRUE(window->Logic().Drives().contains(u"/"));
  EXPECT_EQ(window->size(), QSize(300, 206));
}

TEST_F(ChooserWindowTest, TypingANameAndPressingEnterChoosesIt) {
  auto window = Open();
  Type(window->NameField(), QStringLiteral("a.wav"));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  EXPECT_EQ(ChosenPath, root + QStringLiteral("/a.wav"));
  EXPECT_EQ(ChooserCancelled, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(ChooserWindowTest, SelectingAnEntryAndPressingEnterChoosesIt) {
  auto window = Open();
  QListWidget* list = window->FileList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(window->NameField()->text(), u"B.WAV");
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(window->NameField()->text(), u"a.wav");
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(ChosenPath, root + QStringLiteral("/a.wav"));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ChooserWindowTest, TabbingIntoTheFileListLeavesTheNameFieldAlone) {
  auto window = Open();
  Type(window->NameField(), QStringLiteral("*.TXT"));
  QTest::keyClick(window->NameField(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window->FileList());
  EXPECT_EQ(window->NameField()->text(), u"*.TXT");
  QTest::keyClick(window->FileList(), Qt::Key_Down);
  EXPECT_EQ(window->NameField()->text(), window->FileList()->currentItem()->text());
}

// A label's access key only moves the focus. The name field holds a missing name, so a press of
// OK would show a message; the wait lets a delayed click of a button buddy come through.
struct AccessKeyRow {
  const char* name;
  Qt::Key key;
  bool nameFieldDisabled;
  QWidget* (*expected)(OpenSaveWindow&);
};

class ChooserAccessKeyTest : public ChooserWindowTest,
                             public testing::WithParamInterface<AccessKeyRow> {};

TEST_P(ChooserAccessKeyTest, MovesTheFocusAndDoesNothingElse) {
  const AccessKeyRow& row = GetParam();
  auto window = Open();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Type(window->NameField(), QStringLiteral("gone.wav"));
  window->NameField()->setEnabled(!row.nameFieldDisabled);
  window->CancelButton()->setFocus();
  QTest::keyClick(window.get(), row.key, Qt::AltModifier);
  QTest::qWait(300);
  EXPECT_EQ(QApplication::focusWidget(), row.expected(*window));
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ChosenPath, u"earlier");
  EXPECT_EQ(ChooserCancelled, 0);
  EXPECT_EQ(window->NameField()->text(), u"gone.wav");
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ChooserAccessKeyTest,
    testing::Values(
        // lblOpenSave(0) and (1) come before the name field, lblOpenSave(3) before OK.
        AccessKeyRow{"AltNToTheNameField", Qt::Key_N, false,
                     [](OpenSaveWindow& w) -> QWidget* { return w.NameField(); }},
        AccessKeyRow{"AltDToTheNameField", Qt::Key_D, false,
                     [](OpenSaveWindow& w) -> QWidget* { return w.NameField(); }},
        AccessKeyRow{"AltVToOkWithoutPressingIt", Qt::Key_V, false,
                     [](OpenSaveWindow& w) -> QWidget* { return w.OkButton(); }},
        AccessKeyRow{"AltNPastADisabledNameFieldToTheFileList", Qt::Key_N, true,
                     [](OpenSaveWindow& w) -> QWidget* { return w.FileList(); }}),
    testing_support::RowName());

// What a screen reader finds, opened in a folder too long for the folder label. A reader on this
// desktop announces a control by the label related to it, where it has one (Qt's combo box gives
// its text as its name there), else by its own name. The value of a list is its selected entry.
// "{folder}", "{drive}" and "{last}" stand for the folder shown, its drive and its last part.
struct AccessibleRow {
  const char* name;
  QWidget* (*control)(OpenSaveWindow&);
  const char16_t* announced;
  QAccessible::Role role;
  const char16_t* value;
};

class ChooserAccessibleTest : public ChooserWindowTest,
                              public testing::WithParamInterface<AccessibleRow> {
 protected:
  void SetUp() override {
    ChooserWindowTest::SetUp();
    deep = root + QStringLiteral("/a folder whose name is longer than the label/and one more");
    ASSERT_TRUE(QDir(root).mkpath(deep));
    ASSERT_TRUE(QDir::setCurrent(deep));
  }

  static QString Announced(QAccessibleInterface& control) {
    const auto labels = control.relations(QAccessible::Label);
    return labels.isEmpty() ? control.text(QAccessible::Name)
                            : labels.front().first->text(QAccessible::Name);
  }

  static QString Value(QAccessibleInterface& control) {
    QAccessibleTableInterface* table = control.tableInterface();
    if (!table) return control.text(QAccessible::Value);
    QStringList selected;
    for (QAccessibleInterface* cell : table->selectedCells())
      selected.push_back(cell->text(QAccessible::Name));
    return selected.join(u',');
  }

  QString deep;
};

TEST_P(ChooserAccessibleTest, AnnouncedNameRoleAndValue) {
  const AccessibleRow& row = GetParam();
  auto window = Open();
  ASSERT_NE(window->FolderLabel()->text(), deep);  // the label shows the end of the path only
  const auto expand = [&](const char16_t* text) {
    return QString::fromUtf16(text)
        .replace(QStringLiteral("{folder}"), deep)
        .replace(QStringLiteral("{drive}"), window->Logic().Drive())
        .replace(QStringLiteral("{last}"), deep.mid(deep.lastIndexOf(u'/') + 1));
  };
  QAccessibleInterface* control = QAccessible::queryAccessibleInterface(row.control(*window));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(Announced(*control), expand(row.announced));
  EXPECT_EQ(control->role(), row.role);
  EXPECT_EQ(Value(*control), expand(row.value));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ChooserAccessibleTest,
    testing::Values(
        AccessibleRow{"NameField", [](OpenSaveWindow& w) -> QWidget* { return w.NameField(); },
                      u"ﾌｧｲﾙ名", QAccessible::EditableText, u"*.WAV"},
        AccessibleRow{"FileList", [](OpenSaveWindow& w) -> QWidget* { return w.FileList(); },
                      u"ﾌｧｲﾙ名", QAccessible::List, u""},
        AccessibleRow{"FolderList", [](OpenSaveWindow& w) -> QWidget* { return w.FolderList(); },
                      u"ﾃﾞｨﾚｸﾄﾘ", QAccessible::List, u"{last}"},
        AccessibleRow{"DriveList", [](OpenSaveWindow& w) -> QWidget* { return w.DriveList(); },
                      u"ﾄﾞﾗｲﾌﾞ", QAccessible::ComboBox, u"{drive}"},
        AccessibleRow{"FolderLabel", [](OpenSaveWindow& w) -> QWidget* { return w.FolderLabel(); },
                      u"{folder}", QAccessible::StaticText, u""}),
    testing_support::RowName());

// A text that reaches the name field through the accessibility interface, as screen readers and
// voice control put it there, is the text OK acts on, and stays in the box.
struct AccessibleTextRow {
  const char* name;
  bool replace;  // replaceText of the editable text interface, else setText of the value
  const char16_t* text;
  const char16_t* chosen;  // nullptr: no choice, the window stays open
};

class ChooserAccessibleTextTest : public ChooserWindowTest,
                                  public testing::WithParamInterface<AccessibleTextRow> {};

TEST_P(ChooserAccessibleTextTest, OkActsOnTheTextTheBoxShows) {
  const AccessibleTextRow& row = GetParam();
  auto window = Open();
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(window->NameField());
  ASSERT_NE(field, nullptr);
  const QString text = QString::fromUtf16(row.text);
  if (row.replace) {
    ASSERT_NE(field->editableTextInterface(), nullptr);
    field->editableTextInterface()->replaceText(
        0, static_cast<int>(window->NameField()->text().size()), text);
  } else {
    field->setText(QAccessible::Value, text);
  }
  ASSERT_EQ(window->NameField()->text(), text);
  QTest::mouseClick(window->OkButton(), Qt::LeftButton);
  EXPECT_TRUE(desktop.shown.empty());
  if (row.chosen) {
    EXPECT_EQ(ChosenPath, root + QString::fromUtf16(row.chosen));
    EXPECT_FALSE(window->isVisible());
  } else {
    EXPECT_EQ(ChosenPath, u"earlier");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->NameField()->text(), text);
    EXPECT_EQ(Shown(window->FileList()), QStringList({"notes.txt"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ChooserAccessibleTextTest,
    testing::Values(AccessibleTextRow{"ReplacedNameIsChosen", true, u"a.wav", u"/a.wav"},
                    AccessibleTextRow{"ReplacedPatternFiltersAndStays", true, u"*.TXT", nullptr},
                    AccessibleTextRow{"SetNameIsChosen", false, u"B.WAV", u"/B.WAV"},
                    AccessibleTextRow{"SetPatternFiltersAndStays", false, u"*.TXT", nullptr}),
    testing_support::RowName());

// The drive list acts on the drive it shows however that was chosen, and nothing puts it back.
TEST(ChooserDriveListTest, ADriveSetOnTheListMovesTheLists) {
  MemoryFileSystem files;
  files.AddFolder(QStringLiteral("/home/u/wav"), {QStringLiteral("a.wav")});
  files.AddFolder(QStringLiteral("/media/usb/music"), {QStringLiteral("m.wav")});
  files.mounts = {QStringLiteral("/"), QStringLiteral("/media/usb")};
  files.current = QStringLiteral("/home/u/wav");
  FakeDesktop desktop;
  QString chosen;
  int16_t cancelled = 0;
  DriveFolders driveFolders;
  OpenSaveWindow window(desktop, files, chosen, cancelled, driveFolders);
  QComboBox* drives = window.DriveList();
  drives->setCurrentIndex(drives->findText(QStringLiteral("/media/usb")));
  EXPECT_EQ(window.Logic().Drive(), u"/media/usb");
  EXPECT_EQ(window.Logic().FolderPath(), u"/media/usb");
  EXPECT_EQ(files.current, u"/media/usb");
  window.OkButton()->click();  // "*.*": the lists stay where they are
  EXPECT_EQ(drives->currentText(), u"/media/usb");
  EXPECT_TRUE(desktop.shown.empty());
}

// The chooser's grey is its own; its labels are black on it under a dark theme, where the theme's
// light text would hardly show. The boxes and lists keep the theme's colours.
TEST_F(ChooserWindowTest, UnderADarkThemeTheLabelsAreBlackAndTheControlsFollowTheTheme) {
  struct RestorePalette {
    QPalette palette = QApplication::palette();
    ~RestorePalette() { QApplication::setPalette(palette); }
  } restore;
  QPalette dark(QColor(60, 60, 60), QColor(30, 30, 30));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  QApplication::setPalette(dark);

  auto window = Open();
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(192, 192, 192));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto* label = window->findChild<QLabel*>(QStringLiteral("lblOpenSave(%1)").arg(i));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
  }
  const QImage caption = window->findChild<QLabel*>(QStringLiteral("lblOpenSave(0)"))
                             ->grab()
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
  int darkPixels = 0;
  for (int y = 0; y < caption.height(); ++y)
    for (int x = 0; x < caption.width(); ++x) darkPixels += qGray(caption.pixel(x, y)) < 64;
  EXPECT_GT(darkPixels, 0) << "the caption is drawn in black";
  for (QWidget* control :
       std::initializer_list<QWidget*>{window->NameField(), window->FileList()}) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(control->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(control->palette().color(QPalette::Base), QColor(20, 20, 20));
  }
  EXPECT_EQ(window->OkButton()->palette().color(QPalette::ButtonText), QColor(Qt::white));
}

TEST_F(ChooserWindowTest, DoubleClickingAnEntryChoosesIt) {
  auto window = Open();
  QListWidget* list = window->FileList();
  DoubleClick(list, 1);
  EXPECT_EQ(ChosenPath, root + QStringLiteral("/B.WAV"));
  EXPECT_EQ(ChooserCancelled, 0);
  EXPECT_FALSE(window->isVisible());
}

struct LeaveRow {
  const char* name;
  void (*leave)(OpenSaveWindow&);
};

class ChooserLeaveTest : public ChooserWindowTest, public testing::WithParamInterface<LeaveRow> {};

TEST_P(ChooserLeaveTest, LeavesWithoutAChoice) {
  auto window = Open();
  GetParam().leave(*window);
  EXPECT_EQ(ChooserCancelled, 1);
  EXPECT_EQ(ChosenPath, u"earlier");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChooserLeaveTest,
    testing::Values(
        LeaveRow{"CancelButton",
                 [](OpenSaveWindow& w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); }},
        LeaveRow{"EscInTheNameField",
                 [](OpenSaveWindow& w) { QTest::keyClick(w.NameField(), Qt::Key_Escape); }},
        LeaveRow{"CloseBox", [](OpenSaveWindow& w) { w.close(); }}),
    testing_support::RowName());

TEST_F(ChooserWindowTest, AWildcardTextFiltersTheListAndKeepsTheWindowOpen) {
  auto window = Open();
  Type(window->NameField(), QStringLiteral("*.TXT"));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Shown(window->FileList()), QStringList({"notes.txt"}));
  EXPECT_EQ(window->NameField()->text(), u"*.TXT");
  EXPECT_EQ(window->Logic().FilePattern(), u"*.TXT");
  EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(ChooserWindowTest, AFolderNameMovesTheListsAndShowsThePatternAgain) {
  auto window = Open();
  Type(window->NameField(), QStringLiteral("sub"));
  QTest::mouseClick(window->OkButton(), Qt::LeftButton);
  const QString sub = root + QStringLiteral("/sub");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->NameField()->text(), u"*.WAV");
  EXPECT_EQ(Shown(window->FileList()), QStringList({"c.wav"}));
  EXPECT_EQ(window->Logic().FolderPath(), sub);
  EXPECT_EQ(window->Logic().FolderLabel(), sub);
  EXPECT_TRUE(Shown(window->FolderList()).contains(u"deeper"));
  EXPECT_EQ(QDir::cleanPath(QDir::currentPath()), sub);
}

TEST_F(ChooserWindowTest, MovingUpMarksTheNewPathInTheFolderList) {
  // From sub/deeper up to sub the folder list holds the same folders, only the path differs.
  auto window = Open();
  Type(window->NameField(), QStringLiteral("sub/deeper"));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  Type(window->NameField(), QStringLiteral(".."));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  const QString sub = root + QStringLiteral("/sub");
  ASSERT_EQ(window->Logic().FolderPath(), sub);
  ASSERT_NE(window->FolderList()->currentItem(), nullptr);
  EXPECT_EQ(window->FolderList()->currentItem()->data(Qt::UserRole).toString(), sub);
}

// OK with the name of a missing file: reported in read mode, the window closing silently in save
// mode; neither variable changes.
struct MissingRow {
  const char* name;
  const char16_t* title;
  bool reported;
};

class ChooserMissingFileTest : public ChooserWindowTest,
                               public testing::WithParamInterface<MissingRow> {};

TEST_P(ChooserMissingFileTest, OkWithTheNameOfAMissingFile) {
  const MissingRow& row = GetParam();
  auto window = Open(QString::fromUtf16(row.title));
  Type(window->NameField(), QStringLiteral("gone.wav"));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  if (row.reported) {
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0].text, u"ファイルが存在しません。");
    EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
    EXPECT_EQ(window->NameField()->text(), u"gone.wav");
  } else {
    EXPECT_TRUE(desktop.shown.empty());
  }
  EXPECT_EQ(window->isVisible(), row.reported);
  EXPECT_EQ(ChosenPath, u"earlier");
  EXPECT_EQ(ChooserCancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChooserMissingFileTest,
                         testing::Values(MissingRow{"ReadModeReportsAndStays", u"読込", true},
                                         MissingRow{"SaveModeClosesSilently", u"保存", false}),
                         testing_support::RowName());

TEST_F(ChooserWindowTest, TheSecondOpeningStartsWhereTheFirstEnded) {
  {
    auto first = Open();
    QListWidget* folders = first->FolderList();
    const int sub = static_cast<int>(Shown(folders).indexOf(u"sub"));
    ASSERT_GE(sub, 0);
    DoubleClick(folders, sub);
    EXPECT_EQ(first->NameField()->text(), u"*.WAV");
    EXPECT_EQ(Shown(first->FileList()), QStringList({"c.wav"}));
    QTest::keyClick(first->NameField(), Qt::Key_Escape);
  }
  auto second = Open();
  EXPECT_EQ(second->Logic().FolderPath(), root + QStringLiteral("/sub"));
  EXPECT_EQ(second->Logic().FolderLabel(), root + QStringLiteral("/sub"));
  EXPECT_EQ(Shown(second->FileList()), QStringList({"c.wav"}));
}

}  // namespace
}  // namespace lampmeter
