// The open procedure: the default file and the dialog, other versions, unreachable files, compaction offered.

#include "store/OpenDatabase.h"
#include "base/AdministrationActions.h"
#include "base/Result.h"
#include "base/StringTable.h"
#include "engine/Connection.h"
#include "engine/EngineStatus.h"
#include "store/DatabaseAccess.h"
#include "support/PgServer.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <utility>

#include <gtest/gtest.h>

namespace {

class RecordingAdministration : public AdministrationActions {
public:
    bool CreateDatabase(const QString&) override { return false; }
    bool CompactAndRepair(const QString&) override { return false; }
    bool ConvertDatabase(const QString& path) override
    {
        converted.push_back(path);
        if (failConversionWithPlatformError)
            CheckedCall(false);
        return false;
    }
    std::vector<QString> converted;
    bool failConversionWithPlatformError = false;
};

class OpenDatabaseTest : public testing::Test {
protected:
    OpenDatabaseTest() : previousDirectory_(QDir::currentPath()) { QDir::setCurrent(folder.path()); }
    ~OpenDatabaseTest() override { QDir::setCurrent(previousDirectory_); }

    QString DatabaseWithVersion(const QString& name, int version)
    {
        const QString path = CreateCurrentDatabase(folder.file(name));
        engine::Connection connection;
        EXPECT_EQ(engine::kOk, connection.Open(path));
        EXPECT_EQ(engine::kOk,
                  connection.Execute(QStringLiteral("UPDATE versiontable SET dbversion = ?"), {std::int64_t{version}}));
        return path;
    }

    void ExpectDialogAnswering(std::optional<QString> path)
    {
        ui.ExpectAdministration([path](AdministrationActions&) { return path; });
    }

    TempFolder folder;
    ScriptedUserInterface ui;
    ManualClock clock;
    CDatabaseAccess access{ui, clock};
    RecordingAdministration actions;
    OpenState state;

private:
    QString previousDirectory_;
};

} // namespace

TEST_F(OpenDatabaseTest, MissingDefaultShowsTheDialogSilentlyAndAChosenFileOpens)
{
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, std::nullopt, actions, state));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.interactions().back().text, QFileInfo(QStringLiteral("default.defl")).absoluteFilePath())
        << "the dialog says where no database was found";
    EXPECT_TRUE(state.openAttempted);
    EXPECT_FALSE(access.connected());

    // A second open in this run always starts with the dialog.
    const QString path = CreateCurrentDatabase(folder.file(QStringLiteral("default.defl")));
    ExpectDialogAnswering(QStringLiteral("default.defl"));
    EXPECT_TRUE(OpenDatabase(access, std::nullopt, actions, state));
    EXPECT_TRUE(access.connected());
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), access.DatabaseFileName());
    EXPECT_TRUE(QFileInfo(access.DatabaseFileName()).isAbsolute());
    ui.VerifyAllUsed();
}

TEST_F(OpenDatabaseTest, DefaultFileOpensWithoutDialogUnlessShiftIsHeld)
{
    CreateCurrentDatabase(folder.file(QStringLiteral("default.defl")));
    EXPECT_TRUE(OpenDatabase(access, std::nullopt, actions, state));
    EXPECT_EQ(folder.file(QStringLiteral("default.defl")), access.DatabaseFileName());
    access.CloseDataConnection();

    OpenState fresh;
    ui.shiftHeld = true;
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, folder.file(QStringLiteral("default.defl")), actions, fresh));
    EXPECT_FALSE(access.connected());
}

TEST_F(OpenDatabaseTest, VersionsOtherThanTheCurrentOneAreNotOpened)
{
    const QString old = DatabaseWithVersion(QStringLiteral("old.defl"), 12);
    ui.ExpectMessage(124, Answer::Yes);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, old, actions, state));
    ASSERT_EQ(1u, actions.converted.size());
    EXPECT_EQ(old, actions.converted[0]);

    OpenState fresh;
    ui.ExpectMessage(124, Answer::No);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, old, actions, fresh));
    EXPECT_EQ(1u, actions.converted.size());

    const QString newer = DatabaseWithVersion(QStringLiteral("newer.defl"), 14);
    OpenState third;
    ui.ExpectMessage(155);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, newer, actions, third));

    const QString plain = folder.file(QStringLiteral("plain.defl"));
    ASSERT_EQ(engine::kOk, engine::Connection::CreateFile(plain));
    OpenState fourth;
    ui.ExpectMessage(125);
    // The dialog offers the current file next.
    const QString current = DatabaseWithVersion(QStringLiteral("current.defl"), 13);
    ExpectDialogAnswering(current);
    EXPECT_TRUE(OpenDatabase(access, plain, actions, fourth));
    EXPECT_TRUE(ui.messages.back().text.endsWith(QDir::toNativeSeparators(plain)));
    EXPECT_EQ(current, access.DatabaseFileName());
    EXPECT_TRUE(access.connected());
    ui.VerifyAllUsed();
}

TEST_F(OpenDatabaseTest, UnreachableNamedFileReportsWithItsStatus)
{
    const QString path = folder.file(QStringLiteral("unreachable.defl"));
    ui.ExpectRetry(RetryAnswer::Cancel);
    ui.ExpectMessage(129);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, path, actions, state));
    ASSERT_EQ(1u, ui.retryRequests.size());
    EXPECT_EQ(LoadString(152), ui.retryRequests[0].message);
    EXPECT_EQ(20, ui.retryRequests[0].flashCount);
    ASSERT_EQ(1u, ui.messages.size());
    // The reason in words; the status only behind "Details".
    EXPECT_TRUE(
        ui.messages[0].text.startsWith(QStringLiteral("Could not open database at location '%1'.\n").arg(path)));
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("cannot reach %1").arg(path)))
        << ui.messages[0].text.toStdString();
    EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("0x")));
    EXPECT_TRUE(ui.messages[0].details.contains(QStringLiteral("0x80004005")));

    // A file chosen in the dialog is not waited for.
    OpenState fresh;
    ui.shiftHeld = true;
    ExpectDialogAnswering(path);
    ui.ExpectMessage(129);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, std::nullopt, actions, fresh));
    EXPECT_EQ(1u, ui.retryRequests.size());
    ui.VerifyAllUsed();
}

TEST_F(OpenDatabaseTest, OldCompactionIsOfferedAndItsAnswersAreFollowed)
{
    const QString path = CreateCurrentDatabase(folder.file(QStringLiteral("aged.defl")));
    const auto makeOld = [&] {
        CDatabaseAccess setup(ui, clock, path);
        ASSERT_EQ(engine::kOk, setup.LoadSystemSettings());
        setup.settings().DateOfLastCompress = clock.OleNow() - 8;
        ASSERT_EQ(engine::kOk, setup.SaveSystemSettings());
    };

    makeOld();
    ui.ExpectMessage(163, Answer::No);
    EXPECT_TRUE(OpenDatabase(access, path, actions, state));
    EXPECT_TRUE(access.connected());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".1")));
    access.CloseDataConnection();

    OpenState second;
    ui.ExpectMessage(163, Answer::Cancel);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, path, actions, second));
    EXPECT_FALSE(access.connected());

    OpenState third;
    ui.ExpectMessage(163, Answer::Yes);
    EXPECT_TRUE(OpenDatabase(access, path, actions, third));
    EXPECT_TRUE(access.connected());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".1")));
    EXPECT_DOUBLE_EQ(clock.OleNow(), access.settings().DateOfLastCompress);
    ui.VerifyAllUsed();
}

TEST_F(OpenDatabaseTest, AFailedPlatformCallIsReportedAndTheDialogComesBack)
{
    const QString old = DatabaseWithVersion(QStringLiteral("old.defl"), 12);
    actions.failConversionWithPlatformError = true;
    ui.ExpectMessage(124, Answer::Yes);
    ui.ExpectMessageText(QStringLiteral("A file operation on it failed"));
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, old, actions, state));
    EXPECT_TRUE(ui.messages.back().details.startsWith(QStringLiteral("CBResult error code: 00000000")));
    EXPECT_FALSE(ui.messages.back().text.contains(QStringLiteral("CBResult")));
    EXPECT_FALSE(access.connected());
    ui.VerifyAllUsed();
}

TEST_F(OpenDatabaseTest, TheLastDatabaseOpensWithoutAPathAndAGoneOneIsNamedInTheDialog)
{
    const QString team = CreateCurrentDatabase(folder.file(QStringLiteral("team.defl")));
    CreateCurrentDatabase(folder.file(QStringLiteral("default.defl")));
    state.lastDatabase = team;
    EXPECT_TRUE(OpenDatabase(access, std::nullopt, actions, state));
    EXPECT_EQ(team, access.DatabaseFileName()) << "the last database, not default.defl";
    access.CloseDataConnection();

    // A later open with a path (File > Recent) opens it without the dialog; one without a path
    // (New database) starts with the dialog.
    const QString other = CreateCurrentDatabase(folder.file(QStringLiteral("other.defl")));
    EXPECT_TRUE(OpenDatabase(access, other, actions, state));
    EXPECT_EQ(other, access.DatabaseFileName());
    access.CloseDataConnection();
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, std::nullopt, actions, state));

    // A path on the command line wins over the last database.
    OpenState named;
    named.lastDatabase = team;
    EXPECT_TRUE(OpenDatabase(access, other, actions, named));
    EXPECT_EQ(other, access.DatabaseFileName());
    access.CloseDataConnection();

    // A last database that is gone: no retry, no message, the dialog says where it was.
    OpenState gone;
    gone.lastDatabase = folder.file(QStringLiteral("moved.defl"));
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, std::nullopt, actions, gone));
    EXPECT_TRUE(ui.retryRequests.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.interactions().back().text, gone.lastDatabase);
    ui.VerifyAllUsed();
}

// Waiting does not make a file a database: no retry dialog, no word of the network, message 125.
TEST_F(OpenDatabaseTest, AFileThatIsNoDatabaseOrIsCutOffGetsMessage125WithoutWaiting)
{
    const QString text = folder.file(QStringLiteral("notes.defl"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    const QString cut = DatabaseWithVersion(QStringLiteral("cut.defl"), 13);
    ASSERT_TRUE(QFile::resize(cut, 2048));
    for (const QString& path : {text, cut}) {
        SCOPED_TRACE(path.toStdString());
        OpenState fresh;
        ui.ExpectMessage(125);
        ExpectDialogAnswering(std::nullopt);
        EXPECT_FALSE(OpenDatabase(access, path, actions, fresh));
        EXPECT_TRUE(ui.messages.back().text.contains(QDir::toNativeSeparators(path)));
        EXPECT_EQ(ui.CountOf("retry"), 0);
        ui.VerifyAllUsed();
    }
    for (const MessageRequest& message : ui.messages)
        EXPECT_FALSE(message.text.contains(QStringLiteral("network"))) << message.text.toStdString();
}

namespace {

// Root ignores the mode of a file, but not its immutable flag.
class ReadOnlyForThisProcess {
public:
    explicit ReadOnlyForThisProcess(QString path) : path_(std::move(path))
    {
        if (::geteuid() != 0) {
            made_ = QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        made_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
    }
    ~ReadOnlyForThisProcess()
    {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        else
            QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool made() const { return made_; }

private:
    QString path_;
    bool made_ = false;
};

} // namespace

// A file or folder this user may not write is no network trouble: the texts say which of the two
// it is, and the open's report carries no status code.
TEST_F(OpenDatabaseTest, AReadOnlyFileOrFolderIsNamedAsSuch)
{
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("sub"))));
    const QString path = CreateCurrentDatabase(folder.file(QStringLiteral("sub/team.defl")));
    for (const QString& readOnly : {path, QFileInfo(path).absolutePath()}) {
        SCOPED_TRACE(readOnly.toStdString());
        const ReadOnlyForThisProcess guard(readOnly);
        if (!guard.made())
            GTEST_SKIP() << "cannot make " << readOnly.toStdString() << " read-only here";
        OpenState fresh;
        ui.ExpectRetry(RetryAnswer::Cancel);
        ui.ExpectMessage(129);
        ExpectDialogAnswering(std::nullopt);
        EXPECT_FALSE(OpenDatabase(access, path, actions, fresh));
        ui.VerifyAllUsed();
        const QString waited = ui.retryRequests.back().message;
        EXPECT_TRUE(waited.contains(QStringLiteral("read-only"))) << waited.toStdString();
        EXPECT_TRUE(waited.contains(readOnly)) << waited.toStdString();
        EXPECT_TRUE(waited.contains(readOnly == path ? QStringLiteral("The database") : QStringLiteral("The folder")));
        EXPECT_FALSE(waited.contains(QStringLiteral("network")));
        const QString reported = ui.messages.back().text;
        EXPECT_TRUE(reported.contains(QStringLiteral("read-only"))) << reported.toStdString();
        EXPECT_FALSE(reported.contains(QStringLiteral("0x"))) << reported.toStdString();
    }
}

TEST_F(OpenDatabaseTest, AServerIsNamedWithoutItsPasswordAndAnOlderOneIsNotOfferedAConversionQuestion)
{
    // Nothing listens on port 1: the connection is refused at once.
    const QString unreachable = QStringLiteral("postgresql://ann:secret@127.0.0.1:1/team");
    ui.ExpectRetry(RetryAnswer::Cancel);
    ui.ExpectMessage(129);
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, unreachable, actions, state));
    ASSERT_EQ(1u, ui.messages.size());
    EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("secret"))) << ui.messages[0].text.toStdString();
    ui.VerifyAllUsed();

    SERVER_DATABASE_OR_SKIP(uri);
    CreateCurrentDatabase(uri);
    {
        engine::Connection server;
        ASSERT_EQ(server.Open(uri), engine::kOk);
        ASSERT_EQ(server.Execute(QStringLiteral("UPDATE versiontable SET dbversion = 12")), engine::kOk);
    }
    OpenState fresh;
    ExpectDialogAnswering(std::nullopt);
    EXPECT_FALSE(OpenDatabase(access, uri, actions, fresh));
    EXPECT_EQ(actions.converted, std::vector<QString>{uri}) << "the administration says why it is not converted";
    ui.VerifyAllUsed();
}
