// SPDX-License-Identifier: GPL-3.0-or-later
// The file chooser: its lists and reactions over a folder tree in memory, and the real window over
// real temporary folders, driven with keys and clicks.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "common/testing/fake_platform.h"
#include "common/testing/fake_ports.h"
#include "common/testing/private_mounts.h"
#include "common/testing/row_name.h"
#include "common/testing/window_checks.h"
#include "lampmeter/chooser_state.h"
#include "lampmeter/open_save_logic.h"
#include "lampmeter/open_save_window.h"
#include "lampmeter/read_item.h"
#include "lampmeter/wave_loader.h"
#include "wave_file.h"

// Failure messages show a colour by its name.
inline void PrintTo(const QColor& colour, std::ostream* out) {
  *out << colour.name().toStdString();
}

namespace lampmeter {
namespace {

// Failure messages show a table row by its name.
using testing_support::PrintTo;

using Listing = ChooserFileSystem::Listing;

// A folder tree in memory, in bytes as a disk holds them: every folder is a key; a listing may be
// made to fail.
class MemoryFileSystem final : public ChooserFileSystem {
 public:
  void AddFolder(const QByteArray& path, QByteArrayList files = {}) {
    folders_[path].files = files;
    if (path == "/") return;
    const QByteArray parent = CleanPath(path + "/..");
    if (!folders_.count(parent)) AddFolder(parent);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (!folders_[parent].folders.contains(name)) folders_[parent].folders.push_back(name);
  }
  void Fail(const QByteArray& path, const QString& error) {
    folders_[path].status = Listing::Status::kFailed;
    folders_[path].error = error;
  }

  QByteArrayList MountPoints() override { return mounts; }
  bool IsFolder(const QByteArray& path) override { return folders_.count(path) > 0; }
  Listing List(const QByteArray& folder) override {
    auto it = folders_.find(folder);
    if (it == folders_.end())
      return Listing{Listing::Status::kMissing, {}, {}, QStringLiteral("missing")};
    return it->second;
  }
  bool IsOther(const QByteArray& path) override { return others.contains(path); }
  QByteArray CurrentFolder() override { return current; }
  bool SetCurrentFolder(const QByteArray& folder) override {
    if (!IsFolder(folder)) return false;
    current = folder;
    return true;
  }

  QByteArrayList mounts{"/"};
  QByteArray current = "/";
  QByteArrayList others;  // FIFOs, devices and the like: there, but in no listing

 private:
  std::map<QByteArray, Listing> folders_;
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
    files.AddFolder("/", {"A.WAV", "boot.txt"});
    files.AddFolder("/home/u/wav", {"a.wav", "b.wav"});
    files.AddFolder("/home/u/docs", {"note.txt"});
    files.AddFolder("/media/usb/music", {"m.wav"});
    files.mounts = {"/", "/media/usb", "/media/cd"};
    files.current = "/home/u/wav";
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
  QByteArray chosenFile;
  int16_t cancelled = 0;
  DriveFolders driveFolders;
  OpenSaveLogic logic{files, desktop, chosen, chosenFile, cancelled, driveFolders};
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
  for (const auto& entry : logic.FolderEntries()) shown.push_back(QString::fromUtf8(entry.path));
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
  EXPECT_EQ(files.current, "/home/u/docs");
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
  EXPECT_EQ(files.current, "/");
}

TEST_F(ChooserLogicTest, EachDriveKeepsItsOwnCurrentFolder) {
  OpenForReading();
  logic.SetDrive(QStringLiteral("/media/usb"));
  EXPECT_EQ(logic.FolderPath(), u"/media/usb");  // never visited: its root
  logic.DoubleClickFolder(static_cast<int>(logic.FolderEntries().size()) - 1);
  EXPECT_EQ(logic.FolderPath(), u"/media/usb/music");
  logic.SetDrive(QStringLiteral("/"));
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(files.current, "/home/u/wav");
  EXPECT_EQ(logic.NameText(), u"*.WAV");
  logic.SetDrive(QStringLiteral("/media/usb"));
  EXPECT_EQ(logic.FolderPath(), u"/media/usb/music");
  EXPECT_EQ(files.current, "/media/usb/music");
}

TEST_F(ChooserLogicTest, ADriveThatCannotBeReadIsRefusedWithAMessage) {
  OpenForReading();
  files.Fail("/media/cd", QStringLiteral("No medium found"));
  logic.SetDrive(QStringLiteral("/media/cd"));
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(u"/media/cd"));
  EXPECT_TRUE(desktop.shown[0].text.contains(u"No medium found"));
  EXPECT_EQ(logic.Drive(), u"/");
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(logic.FileNames(), QStringList({"a.wav", "b.wav"}));
  EXPECT_EQ(files.current, "/home/u/wav");
  EXPECT_EQ(closes, 0);
}

// Opening in a folder that cannot be read still shows where the lists are, so that a parent
// folder can be double-clicked to get out.
TEST_F(ChooserLogicTest, AnUnreadableCurrentFolderIsReportedAndItsPathStillShown) {
  files.Fail("/home/u/wav", QStringLiteral("Permission denied"));
  logic.Open();
  ASSERT_EQ(desktop.shown.size(), 1u);
  EXPECT_TRUE(desktop.shown[0].text.contains(u"Permission denied"));
  EXPECT_EQ(logic.FolderPath(), u"/home/u/wav");
  EXPECT_EQ(logic.FolderLabel(), u"/home/u/wav");
  EXPECT_TRUE(logic.FileNames().isEmpty());
  ASSERT_EQ(logic.FolderEntries().size(), 4u);
  logic.DoubleClickFolder(2);
  EXPECT_EQ(logic.FolderPath(), u"/home/u");
  EXPECT_EQ(files.current, "/home/u");
}

// A folder that cannot be read gives one clear message however it is reached: typed, a name typed
// inside it, or double-clicked. Typing it used to say the file did not exist, a name inside it an
// English line alone.
struct UnreadableRow {
  const char* name;
  void (*reach)(OpenSaveLogic&);
};

void PrintTo(const UnreadableRow& row, std::ostream* out) {
  *out << row.name;
}

class ChooserUnreadableFolderTest : public ChooserLogicTest,
                                    public testing::WithParamInterface<UnreadableRow> {};

TEST_P(ChooserUnreadableFolderTest, SaysWhichFolderAndWhy) {
  OpenForReading();
  ASSERT_TRUE(logic.ApplyFileName(QStringLiteral("..")));
  files.Fail("/home/u/docs", QStringLiteral("Permission denied"));
  GetParam().reach(logic);
  ASSERT_EQ(desktop.Texts(), std::vector<QString>{QStringLiteral(
                                 "フォルダ /home/u/docs を読み込めません。\nPermission denied")});
  EXPECT_EQ(desktop.shown[0].icon, platform::Desktop::Icon::kExclamation);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(logic.FilePath(), u"/home/u");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChooserUnreadableFolderTest,
    testing::Values(UnreadableRow{"TypedFolder",
                                  [](OpenSaveLogic& logic) {
                                    logic.SetNameText(QStringLiteral("docs"));
                                    logic.TakeName();
                                  }},
                    UnreadableRow{"TypedAbsoluteFolder",
                                  [](OpenSaveLogic& logic) {
                                    logic.SetNameText(QStringLiteral("/home/u/docs/"));
                                    logic.TakeName();
                                  }},
                    UnreadableRow{"TypedNameInsideIt",
                                  [](OpenSaveLogic& logic) {
                                    logic.SetNameText(QStringLiteral("docs/x.wav"));
                                    logic.TakeName();
                                  }},
                    UnreadableRow{"TypedPatternInsideIt",
                                  [](OpenSaveLogic& logic) {
                                    logic.SetNameText(QStringLiteral("docs/*.txt"));
                                    logic.TakeName();
                                  }},
                    UnreadableRow{"DoubleClicked",
                                  [](OpenSaveLogic& logic) {
                                    const auto& entries = logic.FolderEntries();
                                    for (size_t i = 0; i < entries.size(); ++i)
                                      if (entries[i].name == u"docs")
                                        logic.DoubleClickFolder(static_cast<int>(i));
                                  }}),
    testing_support::RowName());

// A start folder that cannot be read (here as one deeper than the longest path the system opens)
// is named with the real reason, and its drive leads to the drive's root: it used to keep the
// lists on the folder, as it was that drive's current one.
TEST_F(ChooserLogicTest, TheDriveOfAnUnreadableStartFolderLeadsToItsRoot) {
  files.Fail("/home/u/wav", QStringLiteral("File name too long"));
  logic.Open();
  ASSERT_EQ(desktop.Texts(), std::vector<QString>{QStringLiteral(
                                 "フォルダ /home/u/wav を読み込めません。\nFile name too long")});
  logic.SetDrive(QStringLiteral("/"));
  EXPECT_EQ(logic.FolderPath(), u"/");
  EXPECT_EQ(files.current, "/");
  EXPECT_EQ(logic.FileNames(), QStringList({"A.WAV", "boot.txt"}));
  EXPECT_EQ(desktop.shown.size(), 1u);
  logic.SetDrive(QStringLiteral("/"));  // readable now: picking it again changes nothing
  EXPECT_EQ(logic.FolderPath(), u"/");
}

// Names from a Japanese disk: CP932 bytes, shown decoded, each entry keeping its own bytes up to
// the choice, also where two names show alike. The chooser used to turn the bytes into UTF-8 text
// and back, which named no file.
constexpr char kCp932Sample[] = "\x83\x54\x83\x93\x83\x76\x83\x8B.wav";  // サンプル.wav
constexpr char kUtf8Sample[] = "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB.wav";  // the same
constexpr char kCp932Folder[] = "/home/u/\x89\xB9\x90\xBA";                             // 音声

class ChooserNamesTest : public ChooserLogicTest {
 protected:
  void SetUp() override {
    ChooserLogicTest::SetUp();
    files.AddFolder("/home/u/wav", {"a.wav", kCp932Sample, kUtf8Sample, "caf\xE9.wav"});
    files.AddFolder(kCp932Folder, {kCp932Sample});
  }
};

TEST_F(ChooserNamesTest, NamesThatShowAlikeAreListedEachAndEachChoosesItsOwnBytes) {
  OpenForReading();
  ASSERT_EQ(logic.FileNames(),
            QStringList({"a.wav", "caf\\xE9.wav", "サンプル.wav", "サンプル.wav"}));
  for (const int row : {2, 3}) {
    logic.DoubleClickFile(row);
    EXPECT_EQ(chosen, u"/home/u/wav/サンプル.wav");
    EXPECT_EQ(chosenFile, "/home/u/wav/" + QByteArray(row == 2 ? kCp932Sample : kUtf8Sample));
  }
}

// Selecting one of two names that show alike and pressing Enter chose the other, the one whose
// bytes are the name field's text.
TEST_F(ChooserNamesTest, ASelectedNameOfTwoThatShowAlikeIsTheOneChosen) {
  OpenForReading();
  for (const int row : {2, 3}) {
    logic.SelectFile(row);
    logic.TakeName();
    EXPECT_EQ(chosenFile, "/home/u/wav/" + QByteArray(row == 2 ? kCp932Sample : kUtf8Sample));
  }
}

// What the name field names is what the lists show, whatever the bytes behind it.
struct TypedRow {
  const char* name;
  const char16_t* typed;
  QByteArray chosen;
};

void PrintTo(const TypedRow& row, std::ostream* out) {
  *out << row.name;
}

class ChooserTypedNameTest : public ChooserNamesTest,
                             public testing::WithParamInterface<TypedRow> {};

TEST_P(ChooserTypedNameTest, ChoosesTheFileTheListShowsByThatName) {
  OpenForReading();
  logic.SetNameText(QString::fromUtf16(GetParam().typed));
  logic.TakeName();
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(chosenFile, GetParam().chosen);
  EXPECT_EQ(chosen, ShownPath(GetParam().chosen));
}

INSTANTIATE_TEST_SUITE_P(Names, ChooserTypedNameTest,
                         testing::Values(
                             // Of two that show alike, the one whose bytes are the text's own.
                             TypedRow{"ShownAlikeTakesTheUtf8One", u"サンプル.wav",
                                      QByteArray("/home/u/wav/") + kUtf8Sample},
                             TypedRow{"InACp932Folder", u"../音声/サンプル.wav",
                                      QByteArray(kCp932Folder) + "/" + kCp932Sample},
                             TypedRow{"InACp932FolderInOtherCase", u"/home/u/音声/サンプル.WAV",
                                      QByteArray(kCp932Folder) + "/" + kCp932Sample},
                             TypedRow{"WithItsBytesEscaped", u"caf\\xE9.wav",
                                      "/home/u/wav/caf\xE9.wav"}),
                         testing_support::RowName());

TEST_F(ChooserNamesTest, ACp932FolderIsEnteredByDoubleClickAndByItsName) {
  OpenForReading();
  ASSERT_TRUE(logic.ApplyFileName(QStringLiteral("..")));
  const auto& entries = logic.FolderEntries();
  const auto folder = std::find_if(entries.begin(), entries.end(),
                                   [](const auto& entry) { return entry.name == u"音声"; });
  ASSERT_NE(folder, entries.end());
  EXPECT_EQ(folder->path, kCp932Folder);
  logic.DoubleClickFolder(static_cast<int>(folder - entries.begin()));
  EXPECT_EQ(logic.FolderPath(), u"/home/u/音声");
  EXPECT_EQ(logic.FolderLabel(), u"/home/u/音声");
  EXPECT_EQ(files.current, kCp932Folder);
  EXPECT_EQ(logic.FileNames(), QStringList({"サンプル.wav"}));
  ASSERT_TRUE(logic.ApplyFileName(QStringLiteral("/home/u/wav")));
  logic.SetNameText(QStringLiteral("../音声"));
  logic.TakeName();
  EXPECT_EQ(files.current, kCp932Folder);
  EXPECT_TRUE(desktop.shown.empty());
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

// A listed file that turned into a FIFO (or a link to a device) before Enter was reported as
// "ファイルが存在しません。"; it is refused for what it is, as the loader refuses it.
TEST_F(ChooserLogicTest, AListedFileThatIsNoLongerAFileIsRefusedAsTheLoaderRefusesIt) {
  OpenForReading();
  logic.SelectFile(0);
  ASSERT_EQ(logic.NameText(), u"a.wav");
  files.AddFolder("/home/u/wav", {"b.wav"});
  files.others = {"/home/u/wav/a.wav"};
  logic.TakeName();
  EXPECT_EQ(desktop.Texts(),
            std::vector<QString>{QStringLiteral("ファイルを開けません\n/home/u/wav/a.wav")});
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(chosen, u"earlier");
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
  files.AddFolder("/home/u/wav", {"a.wav", "b.wav", "c.wav"});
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
    ChosenFile.clear();
    ChooserCancelled = 0;
  }
  void TearDown() override { QDir::setCurrent(previous); }

  // Prepared as the main window's read item prepares it, then shown without waiting.
  std::unique_ptr<OpenSaveWindow> Open(const QString& title = QStringLiteral("読込")) {
    auto window = std::make_unique<OpenSaveWindow>(desktop, LocalFileSystem::Program(), ChosenPath,
                                                   ChosenFile, ChooserCancelled, driveFolders);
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

// Tabbing into the file list selects its first file, which the name field then shows, so that
// Return opens it (a mend: the list made a row current without selecting it).
TEST_F(ChooserWindowTest, TabbingIntoTheFileListSelectsAFileThatReturnOpens) {
  auto window = Open();
  QTest::keyClick(window->NameField(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window->FileList());
  EXPECT_EQ(window->FileList()->selectedItems(), QList{window->FileList()->item(0)});
  EXPECT_EQ(window->NameField()->text(), u"a.wav");
  QTest::keyClick(window->FileList(), Qt::Key_Down);
  EXPECT_EQ(window->NameField()->text(), u"B.WAV");
  QTest::keyClick(window->FileList(), Qt::Key_Return);
  EXPECT_EQ(ChosenPath, root + QStringLiteral("/B.WAV"));
  EXPECT_EQ(ChooserCancelled, 0);
  EXPECT_FALSE(window->isVisible());
}

struct ListKeyRow {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const ListKeyRow& row, std::ostream* out) {
  *out << row.name;
}

class ChooserFolderKeyTest : public ChooserWindowTest,
                             public testing::WithParamInterface<ListKeyRow> {};

// Return, keypad Enter and Space on a folder open it as a double-click does, and leave the
// chooser open; OK is not pressed.
TEST_P(ChooserFolderKeyTest, OpensTheFolder) {
  auto window = Open();
  QListWidget* folders = window->FolderList();
  folders->setFocus(Qt::TabFocusReason);
  const int sub = static_cast<int>(Shown(folders).indexOf(u"sub"));
  ASSERT_GE(sub, 0);
  folders->setCurrentRow(sub);
  QTest::keyClick(folders, GetParam().key, GetParam().modifiers);
  EXPECT_EQ(window->Logic().FolderPath(), root + QStringLiteral("/sub"));
  EXPECT_EQ(Shown(window->FileList()), QStringList({"c.wav"}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ChosenPath, u"earlier");
  EXPECT_TRUE(desktop.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ChooserFolderKeyTest,
                         testing::Values(ListKeyRow{"Return", Qt::Key_Return, Qt::NoModifier},
                                         ListKeyRow{"KeypadEnter", Qt::Key_Enter,
                                                    Qt::KeypadModifier},
                                         ListKeyRow{"Space", Qt::Key_Space, Qt::NoModifier}),
                         testing_support::RowName());

// Of the chooser's objects only the one with the keyboard focus reports it to a screen reader:
// the lists' marked rows are not taken for the focus while the name field has it, and a list's
// row has it while the list does.
TEST_F(ChooserWindowTest, OnlyTheFocusedObjectReportsTheFocus) {
  auto window = Open();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const auto focusedObjects = [&] {
    QStringList focused;
    std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* iface) {
      if (iface->state().focused) {
        focused << QStringLiteral("%1 %2").arg(iface->role()).arg(iface->text(QAccessible::Name));
      }
      for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i)) visit(child);
      }
    };
    visit(QAccessible::queryAccessibleInterface(window.get()));
    return focused;
  };
  const auto one = [](QAccessibleInterface* iface) {
    return QStringList{
        QStringLiteral("%1 %2").arg(iface->role()).arg(iface->text(QAccessible::Name))};
  };
  EXPECT_EQ(focusedObjects(), one(QAccessible::queryAccessibleInterface(window->NameField())));

  // The folder list with the focus: the list and its marked row, the open folder, have it.
  window->FolderList()->setFocus(Qt::TabFocusReason);
  QListWidget* folders = window->FolderList();
  ASSERT_EQ(folders->selectedItems().size(), 1);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(folders);
  const int row = folders->row(folders->selectedItems().front());
  EXPECT_EQ(focusedObjects(), one(list) + one(list->child(row)));

  // A move of the lists while another control has the focus marks no row as focused.
  window->NameField()->setFocus(Qt::TabFocusReason);
  Type(window->NameField(), QStringLiteral("sub"));
  QTest::keyClick(window->NameField(), Qt::Key_Return);
  EXPECT_EQ(focusedObjects(), one(QAccessible::queryAccessibleInterface(window->NameField())));
  EXPECT_EQ(folders->selectedItems().size(), 1) << "the open folder is still marked";
}

// What a listening screen reader is told last as the focus comes to each list and to the drive
// box: the entry that is selected there, after the list itself. The drive box's arrow keys change
// the drive at once; the new drive is told, and no list that lacks the focus tells a row.
TEST_F(ChooserLogicTest, ScreenReadersHearTheSelectedEntryAndTheDriveWhereTheFocusComes) {
  files.mounts = {"/", "/media/usb"};
  OpenSaveWindow window(desktop, files, chosen, chosenFile, cancelled, driveFolders);
  PrepareForReading(window);
  window.SetCaption(QStringLiteral("読込"));
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  if (!testing_support::AccessibleEventLog::Active()) {
    GTEST_SKIP() << "Qt tells no screen reader here";
  }
  testing_support::AccessibleEventLog log;
  const auto toldLast = [&] {
    QCoreApplication::processEvents();
    // A reader speaks an entry by its name; the list or the box itself, by its label.
    QAccessibleInterface* told = log.LastTold(QAccessible::Focus);
    if (!told) return QStringLiteral("(nothing)");
    return told->role() == QAccessible::ListItem ? told->text(QAccessible::Name)
                                                 : QStringLiteral("(not an entry)");
  };
  QTest::keyClick(window.NameField(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window.FileList());
  EXPECT_EQ(toldLast(), u"a.wav");
  QTest::keyClick(window.FileList(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window.FolderList());
  EXPECT_EQ(toldLast(), u"wav");
  QTest::keyClick(window.FolderList(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window.DriveList());
  EXPECT_EQ(toldLast(), u"/");

  for (const char16_t* drive : {u"/media/usb", u"/"}) {
    log.Clear();
    QTest::keyClick(window.DriveList(), drive[1] ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(window.Logic().Drive(), QString::fromUtf16(drive));
    EXPECT_EQ(toldLast(), QString::fromUtf16(drive));
    EXPECT_EQ(QApplication::focusWidget(), window.DriveList());
    for (QListWidget* list : {window.FileList(), window.FolderList()}) {
      EXPECT_EQ(log.Count(list, QAccessible::Focus), 0) << list->objectName().toStdString();
    }
  }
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
  // Away from the name field first: disabling the focused field would tab to the file list.
  window->CancelButton()->setFocus();
  window->NameField()->setEnabled(!row.nameFieldDisabled);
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
  files.AddFolder("/home/u/wav", {"a.wav"});
  files.AddFolder("/media/usb/music", {"m.wav"});
  files.mounts = {"/", "/media/usb"};
  files.current = "/home/u/wav";
  FakeDesktop desktop;
  QString chosen;
  QByteArray chosenFile;
  int16_t cancelled = 0;
  DriveFolders driveFolders;
  OpenSaveWindow window(desktop, files, chosen, chosenFile, cancelled, driveFolders);
  QComboBox* drives = window.DriveList();
  drives->setCurrentIndex(drives->findText(QStringLiteral("/media/usb")));
  EXPECT_EQ(window.Logic().Drive(), u"/media/usb");
  EXPECT_EQ(window.Logic().FolderPath(), u"/media/usb");
  EXPECT_EQ(files.current, "/media/usb");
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

// The same when the theme or the chooser's palette switches while it is open.
TEST_F(ChooserWindowTest, TextsStayReadableAsThePaletteSwitches) {
  auto window = Open();
  testing_support::ExpectReadableAsThePaletteSwitches(*window, window.get());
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
  ASSERT_EQ(window->FolderList()->selectedItems().size(), 1);
  EXPECT_EQ(window->FolderList()->selectedItems().front()->data(Qt::UserRole).toByteArray(),
            sub.toUtf8());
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

// Files and a folder named in CP932 on a real disk: the lists show them decoded, and the chosen
// file is the one the loader opens, under the text the caption shows.
TEST_F(ChooserWindowTest, ACp932NameOnDiskIsShownDecodedAndTheLoaderOpensIt) {
  const QByteArray folder = QFile::encodeName(root);
  const std::vector<uint8_t> wave = WaveBytes({}, Ramp(100));
  for (const QByteArray& name : {QByteArray(kCp932Sample), QByteArray("caf\xE9.wav")}) {
    const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, wave.data(), wave.size()), static_cast<ssize_t>(wave.size()));
    ::close(fd);
  }
  ASSERT_EQ(::mkdir((folder + "/\x89\xB9\x90\xBA").constData(), 0700), 0);

  auto window = Open();
  EXPECT_EQ(Shown(window->FileList()),
            QStringList({"a.wav", "B.WAV", "caf\\xE9.wav", "サンプル.wav"}));
  EXPECT_TRUE(Shown(window->FolderList()).contains(u"音声"));
  DoubleClick(window->FileList(), 3);
  EXPECT_EQ(ChosenPath, root + QStringLiteral("/サンプル.wav"));

  MeterState state;
  MemoryPorts ports;
  LoadWave(state, ports, desktop);
  EXPECT_TRUE(desktop.shown.empty()) << desktop.Texts().front().toStdString();
  EXPECT_EQ(state.DataLength, 100);
}

// On a real disk: a listed file replaced by a FIFO, and one by a link to /dev/zero, between the
// listing and Enter.
TEST_F(ChooserWindowTest, AListedFileReplacedByAFifoOrADeviceLinkIsRefusedForWhatItIs) {
  auto window = Open();
  const QByteArray folder = QFile::encodeName(root);
  ASSERT_EQ(::unlink((folder + "/a.wav").constData()), 0);
  ASSERT_EQ(::mkfifo((folder + "/a.wav").constData(), 0600), 0);
  ASSERT_EQ(::unlink((folder + "/B.WAV").constData()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/B.WAV").constData()), 0);
  for (const char* name : {"a.wav", "B.WAV"}) {
    desktop.shown.clear();
    Type(window->NameField(), QString::fromUtf8(name));
    QTest::keyClick(window->NameField(), Qt::Key_Return);
    EXPECT_EQ(desktop.Texts(), std::vector<QString>{QStringLiteral("ファイルを開けません\n") +
                                                    root + u'/' + QString::fromUtf8(name)});
    EXPECT_TRUE(window->isVisible());
  }
  EXPECT_EQ(ChosenPath, u"earlier");
}

// Two files whose names show alike: the one decoded from CP932 is set apart, in italics and with
// its bytes in the tooltip.
TEST_F(ChooserWindowTest, OfTwoNamesThatShowAlikeTheDecodedOneIsMarked) {
  const QByteArray folder = QFile::encodeName(root);
  for (const QByteArray& name : {QByteArray(kCp932Sample), QByteArray(kUtf8Sample)}) {
    const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto window = Open();
  const QListWidget* list = window->FileList();
  ASSERT_EQ(Shown(list), QStringList({"a.wav", "B.WAV", "サンプル.wav", "サンプル.wav"}));
  for (const int row : {2, 3}) {
    const bool cp932 = window->Logic().FileBytes()[row] == kCp932Sample;
    EXPECT_EQ(list->item(row)->font().italic(), cp932) << row;
    EXPECT_EQ(list->item(row)->toolTip(),
              cp932 ? QStringLiteral("CP932: 83 54 83 93 83 76 83 8B 2E 77 61 76") : QString());
  }
  EXPECT_FALSE(list->item(0)->font().italic());
}

// The process's current folder deeper than the longest path the system opens (PATH_MAX, 4096):
// the message named no folder and gave another reason, and the drive list could not lead out.
TEST_F(ChooserWindowTest, AStartFolderDeeperThanTheLongestPathIsNamedAndItsDriveLeadsOut) {
  const std::string top = QFile::encodeName(root).toStdString() + "/deep";
  struct RemoveTree {
    std::string path;
    // rm walks a tree deeper than PATH_MAX, which std::filesystem cannot name.
    ~RemoveTree() {
      if (std::system(("rm -rf '" + path + "'").c_str()) != 0) ADD_FAILURE() << "left " << path;
    }
  } remove{top};
  ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
  ASSERT_EQ(::chdir(top.c_str()), 0);
  const std::string part(200, 'd');
  QString deep = QFile::decodeName(top.c_str());
  for (int level = 0; level < 25; ++level) {  // 5000 bytes
    ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
    deep += u'/' + QString::fromStdString(part);
  }
  auto window = Open();
  ASSERT_EQ(desktop.Texts(),
            std::vector<QString>{QStringLiteral("フォルダ %1 を読み込めません。\n%2")
                                     .arg(deep, QString::fromLocal8Bit(strerror(ENAMETOOLONG)))});
  EXPECT_EQ(window->Logic().FolderPath(), deep);
  QComboBox* drives = window->DriveList();
  const QString drive = drives->currentText();
  ASSERT_EQ(drive, window->Logic().DriveOf(root));
  emit drives->activated(drives->currentIndex());  // the shown drive, picked again
  EXPECT_EQ(window->Logic().FolderPath(), drive);
  EXPECT_EQ(window->Logic().FolderLabel(), drive);
  EXPECT_EQ(QDir::currentPath(), drive);
  EXPECT_FALSE(Shown(window->FolderList()).isEmpty());
  EXPECT_EQ(desktop.shown.size(), 1u);
}

// Deep folders in the folder list: the current folder, its parent and its subfolder stay in view
// and drawn in full. At 16 levels the indents pushed the current folder past the right edge, at
// 200 the rows in view were blank. Checked on the list as drawn.
struct DepthRow {
  const char* name;
  int levels;
};

void PrintTo(const DepthRow& row, std::ostream* out) {
  *out << row.name;
}

class ChooserFolderDepthTest : public ChooserWindowTest,
                               public testing::WithParamInterface<DepthRow> {
 protected:
  // The columns of row's band that hold ink: pixels other than the list's base colour.
  static std::pair<int, int> InkColumns(const QImage& shot, const QRect& band, QRgb base) {
    int left = -1, right = -1;
    for (int x = 0; x < shot.width(); ++x)
      for (int y = std::max(0, band.top()); y <= std::min(shot.height() - 1, band.bottom()); ++y)
        if (shot.pixel(x, y) != base) {
          if (left < 0) left = x;
          right = x;
          break;
        }
    return {left, right};
  }
};

TEST_P(ChooserFolderDepthTest, TheCurrentFolderAndItsNeighboursAreDrawnInView) {
  QString deep = root;
  for (int level = 1; level <= GetParam().levels; ++level)
    deep += QStringLiteral("/f%1").arg(level, 3, 10, QLatin1Char('0'));
  ASSERT_TRUE(QDir().mkpath(deep + QStringLiteral("/below")));
  ASSERT_TRUE(QDir::setCurrent(deep));
  auto window = Open();
  QListWidget* list = window->FolderList();
  // The current folder is the list's marked row (its current row only while it has the focus).
  ASSERT_EQ(list->selectedItems().size(), 1);
  const int current = list->row(list->selectedItems().front());
  ASSERT_EQ(list->item(current)->text(), deep.mid(deep.lastIndexOf(u'/') + 1));
  ASSERT_EQ(list->item(current + 1)->text(), u"below");

  const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb base = list->palette().color(QPalette::Base).rgb();
  for (const int row : {current - 1, current, current + 1}) {
    SCOPED_TRACE(row - current);
    const QRect band = list->visualItemRect(list->item(row));
    EXPECT_GE(band.top(), 0);
    EXPECT_LE(band.bottom(), shot.height() - 1);
    if (row == current) continue;  // the marked row is filled whatever it shows
    const auto [left, right] = InkColumns(shot, band, base);
    EXPECT_GE(left, 0) << "nothing drawn";
    EXPECT_LT(right, shot.width() - 4) << "drawn up to the right edge: cut off";
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ChooserFolderDepthTest,
                         testing::Values(DepthRow{"SixteenLevels", 16},
                                         DepthRow{"TwoHundredLevels", 200}),
                         testing_support::RowName());

// The drive list holds folders only: a file mounted over a file (a bind mount of one file, as
// containers have them) is no drive. Needs mounts of its own: root, or a user namespace.
TEST(ChooserMountPointsTest, AFileMountedOverAFileIsNoDrive) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray top = QFile::encodeName(QDir::cleanPath(tmp.path()));
  const QByteArray file = top + "/mounted-file";
  const QByteArray folder = top + "/mounted-folder";
  ASSERT_TRUE(QFile(QFile::decodeName(file)).open(QIODevice::WriteOnly));
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing_support::PrivateMounts() ||
        mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0)
      _exit(77);
    const QByteArrayList drives = LocalFileSystem().MountPoints();
    _exit(!drives.contains(folder) ? 1 : drives.contains(file) ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mounts of its own can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the mounted folder is missing; 2: the file is listed";
}

}  // namespace
}  // namespace lampmeter
