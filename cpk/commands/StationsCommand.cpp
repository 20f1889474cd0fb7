#include "cpk/commands/StationsCommand.h"

#include "app/CommandLine.h"
#include "app/PasswordInput.h"
#include "app/shares/SecretStore.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationList.h"
#include "tsdb/DataError.h"

#include <QCommandLineParser>

namespace korvix {
namespace {

constexpr int kRefused = 1;

const QString kName = QStringLiteral("stations");

int fail(const QString& message, int status = kRefused)
{
    return CommandLine::fail(kName, message, status);
}

int list()
{
    QString text;
    for (const StationList::Station& station : StationList::stations())
        text += QLatin1Char('[') + station.label + QLatin1Char(']') + station.address + QLatin1Char('\n');
    CommandLine::print(text);
    return 0;
}

int add(const QString& address, const QString& label)
{
    StationList::add(address, label);
    CommandLine::print(QStringLiteral("[%1]%2 added\n").arg(label, address));
    return 0;
}

int remove(const QString& address)
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    const QString listed = StationList::listedSpelling(qa, address);
    if (listed.isEmpty())
        return fail(QStringLiteral("the station %1 is not listed").arg(address));
    // The password goes with the station: a Secret Service that cannot be
    // reached would leave it behind, so the row stays until it can.
    try {
        SecretStore::lookUp(SecretStore::Kind::StationShare, listed);
    } catch (const SecretStore::Error& e) {
        return fail(QStringLiteral("%1; the station %2 was not removed").arg(ErrorDescription(e), listed));
    }
    StationList::removeRows(qa, listed);
    qa.close();
    try {
        SecretStore::clear(SecretStore::Kind::StationShare, listed);
    } catch (const SecretStore::Error& e) {
        return fail(QStringLiteral("the station %1 was removed from the list, but its share password may stay in "
                                   "the Secret Service: %2")
                        .arg(listed, ErrorDescription(e)));
    }
    CommandLine::print(QStringLiteral("%1 removed\n").arg(listed));
    return 0;
}

int setPassword(const QString& address, bool fromStandardInput)
{
    QString listed;
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        listed = StationList::listedSpelling(qa, address);
    }
    if (listed.isEmpty())
        return fail(QStringLiteral("the station %1 is not listed (add it first)").arg(address));
    QString why;
    const std::optional<QString> password =
        fromStandardInput ? PasswordInput::fromStandardInput(&why)
                          : PasswordInput::fromTerminal(
                                QStringLiteral("Share password of station %1: ").arg(listed), true, &why);
    if (!password)
        return fail(why + QStringLiteral("; nothing was changed"));
    if (password->isEmpty())
        SecretStore::clear(SecretStore::Kind::StationShare, listed);
    else
        SecretStore::store(SecretStore::Kind::StationShare, listed, *password);
    // A password an earlier version left in the QA file would otherwise
    // still be found when the Secret Service holds none.
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        if (QaDatabase::columnsOf(qa, QString::fromLatin1(QaDatabase::kStationTable))
                .contains(QStringLiteral("Password"), Qt::CaseInsensitive))
            qa.execute(QStringLiteral("UPDATE TestInfor SET Password = NULL WHERE IP = ?"), {listed});
    }
    CommandLine::print(password->isEmpty()
                           ? QStringLiteral("The share password of station %1 was removed\n").arg(listed)
                           : QStringLiteral("The share password of station %1 is stored in the Secret Service\n")
                                 .arg(listed));
    return 0;
}

const QString kHelpTrailer = QStringLiteral(
    "\nActions:\n"
    "  list                     the stations as the Cpk window lists them: [label]address\n"
    "  add ADDRESS --label TEXT adds a station (a host name or an IP address, optionally with :port)\n"
    "  remove ADDRESS           removes a station and its stored share password\n"
    "  set-password ADDRESS     stores the station's share password in the Secret Service; it is typed on\n"
    "                           the terminal (asked twice, not shown) or, with --password-stdin, read as\n"
    "                           the first line of standard input. An empty password removes the stored one.\n"
    "Addresses are matched without regard to case. Exit status 1 when the action was refused.\n");

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Lists, adds and removes the test stations the Cpk window offers, and stores their share "
                           "passwords in the Secret Service (never in the QA database)."));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("action"),
                                     QStringLiteral("list, add, remove or set-password (see below)."));
        parser.addPositionalArgument(QStringLiteral("ADDRESS"), QStringLiteral("The station's address."),
                                     QStringLiteral("[ADDRESS]"));
        const QCommandLineOption label(QStringLiteral("label"),
                                       QStringLiteral("add: the station's short name, shown in brackets."),
                                       QStringLiteral("TEXT"));
        const QCommandLineOption passwordStdin(
            QStringLiteral("password-stdin"),
            QStringLiteral("set-password: read the password from standard input instead of the terminal."));
        parser.addOptions({label, passwordStdin});
        if (const auto status =
                CommandLine::parseCommand(parser, arguments, kName, CommandLine::Positionals::Allowed, kHelpTrailer))
            return *status;
        const QStringList positionals = parser.positionalArguments();
        const QString action = positionals.value(0);
        const int wanted = action == QLatin1String("list") ? 1 : 2;
        if (action.isEmpty())
            return fail(QStringLiteral("missing action: list, add, remove or set-password (try --help)"),
                        CommandLine::kUsageError);
        if (action != QLatin1String("list") && action != QLatin1String("add") && action != QLatin1String("remove")
            && action != QLatin1String("set-password"))
            return fail(QStringLiteral("unknown action '%1' (try --help)").arg(action), CommandLine::kUsageError);
        if (positionals.size() != wanted)
            return fail(wanted == 1 ? QStringLiteral("list takes no further argument")
                                    : QStringLiteral("%1 needs exactly one ADDRESS").arg(action),
                        CommandLine::kUsageError);
        if (parser.isSet(label) != (action == QLatin1String("add")))
            return fail(action == QLatin1String("add") ? QStringLiteral("add needs --label TEXT")
                                                       : QStringLiteral("--label belongs to add only"),
                        CommandLine::kUsageError);
        if (parser.isSet(passwordStdin) && action != QLatin1String("set-password"))
            return fail(QStringLiteral("--password-stdin belongs to set-password only"), CommandLine::kUsageError);

        const QString address = positionals.value(1).trimmed();
        if (action == QLatin1String("list"))
            return list();
        if (action == QLatin1String("add"))
            return add(address, parser.value(label).trimmed());
        if (action == QLatin1String("remove"))
            return remove(address);
        return setPassword(address, parser.isSet(passwordStdin));
    } catch (const std::exception& e) {
        return fail(ErrorDescription(e));
    }
}

}  // namespace

CliCommand stationsCommand()
{
    return {kName, QStringLiteral("list, add and remove stations; store a station's share password"), &run};
}

}  // namespace korvix
