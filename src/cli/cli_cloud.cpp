/*
 * Signs the user in to and out of the cloud service, and prints the account, projects, camera
 * groups or cameras as tab-separated rows or JSON. `run` takes the verb and builds one caller that
 * the whole command works with. Login and logout are handled first, because they have to work
 * without a usable token; the other verbs have their arguments checked and then pass through
 * `CliCloudAccess::ensureToken` before they read from the service. Wrong arguments leave as
 * std::invalid_argument, while a refused sign-in is reported on the spot with status 1.
 */
#include "cli/cli.h"
#include "cli/cli_cloud_access.h"
#include "cloud/redid_ave_api_caller.h"
#include "cloud/token_store.h"
#include "core/printable_text.h"

#include <QProcess>
#include <QTimer>

#include <QCoroTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

// nimbora-cli cloud ...: the cloud sign-in and the cloud's records, with the program's own token
// store and settings.
namespace {

using json = nlohmann::ordered_json;

// Used both in the usage errors of `run` and in the registration at the end, so a new verb or
// option has to be added here once.
const char usageText[] =
    "cloud login [--no-browser] [--timeout SECONDS] | cloud logout | cloud whoami [--json] | "
    "cloud projects [--json] | cloud groups PROJECT [--json] | cloud cameras PROJECT [--json]";

// Call it after the known options and positional arguments have been taken out, since whatever is
// left then counts as unknown. `cloud logout now` ends with "Unknown argument: now".
void rejectRest(const QStringList &arguments) {
    if (!arguments.isEmpty())
        throw std::invalid_argument(
            QStringLiteral("Unknown argument: %1").arg(arguments.first()).toStdString());
}

void printJson(const json &value) {
    Cli::out(QString::fromStdString(value.dump(2)));
}

QCoro::Task<int> login(RedidAveAPICaller &caller, QStringList arguments) {
    const bool openBrowser = !Cli::takeFlag(arguments, QStringLiteral("--no-browser"));
    // The default goes through the same parsing as a given value, because takeOption leaves the
    // text alone when the option is absent.
    QString timeoutText = QStringLiteral("300");
    Cli::takeOption(arguments, QStringLiteral("--timeout"), timeoutText);
    rejectRest(arguments);
    bool ok = false;
    const int timeout = timeoutText.toInt(&ok);
    if (!ok || timeout <= 0)
        throw std::invalid_argument("--timeout needs a number of seconds above 0.");

    if (openBrowser) {
        // The address is passed as one element of an argument list, with no shell in between, so
        // an `&` in it keeps its plain meaning. A failed start does not end the login: the user
        // can still open the printed address.
        caller.setUrlOpener([](const QString &address) {
            if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
                Cli::error(QStringLiteral("The browser could not be started; open the address "
                                          "above by hand."));
        });
    }
    // The flag lives in the coroutine's frame, which outlasts the suspensions below, so the
    // callback can set it while the loop waits.
    bool redirected = false;
    std::function<void()> onRedirect = [&redirected] { redirected = true; };
    try {
        co_await caller.authorize(std::move(onRedirect));
    } catch (const RedidAveAPIException &error) {
        Cli::error(QStringLiteral("Logging in cannot start: the redirect listener %1.")
                       .arg(error.message()));
        co_return 1;
    }
    Cli::out(QStringLiteral("Open this address in a browser to log in:"));
    Cli::out(caller.authorizationUrl());
    // The steady clock keeps the time limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (!redirected && std::chrono::steady_clock::now() < deadline) {
        const std::chrono::milliseconds pause(50);
        // Awaiting the pause hands control back to the event loop, which a blocking sleep would
        // hold up along with the redirect. With the default of 300 s the loop makes at most about
        // 6000 passes of 50 ms.
        co_await QCoro::sleepFor(pause);
    }
    // The flag decides here, not the clock, so a redirect that arrives during the last pause still
    // counts.
    if (!redirected) {
        caller.cancelAuthorization();
        Cli::error(QStringLiteral("No answer from the browser within %1 s.").arg(timeout));
        co_return 1;
    }
    const bool received = co_await caller.prepareBearerToken();
    if (!received) {
        Cli::error(QStringLiteral("Logging in failed: the cloud service did not accept the "
                                  "sign-in."));
        co_return 1;
    }
    // Saving comes before the user's name is asked for, so a failure of that request does not lose
    // the new sign-in.
    co_await caller.save();
    const QString user = co_await caller.getAuthenticatedUser();
    Cli::out(QStringLiteral("Logged in as %1.").arg(PrintableText::escaped(user)));
    co_return 0;
}

// One tab-separated line of values from the cloud, each escaped so that none adds a line or a
// column, or drives the terminal.
QString row(const QStringList &fields) {
    QStringList escaped;
    for (const QString &field : fields)
        escaped << PrintableText::escaped(field);
    // The tabs are added after the escaping, so the separators stay real tabs: two fields give one
    // tab, five give four.
    return escaped.join(QLatin1Char('\t'));
}

// The arguments are taken by value because a coroutine may resume after its caller's temporaries
// are gone.
QCoro::Task<int> run(QStringList arguments) {
    if (arguments.isEmpty())
        throw std::invalid_argument(std::string("Usage: nimbora-cli ") + usageText);
    const QString verb = arguments.takeFirst();
    // Owned by this frame, so the references given to `login` and `ensureToken` stay valid until
    // those tasks are finished.
    RedidAveAPICaller caller(std::make_shared<KeychainTokenStore>());

    if (verb == QLatin1String("login")) {
        const int status = co_await login(caller, arguments);
        co_return status;
    }
    if (verb == QLatin1String("logout")) {
        rejectRest(arguments);
        try {
            co_await caller.removeSaved();
        } catch (const std::exception &error) {
            Cli::error(QStringLiteral("The sign-in could not be removed from the keychain (%1).")
                           .arg(QString::fromUtf8(error.what())));
            co_return 1;
        }
        Cli::out(QStringLiteral("Logged out: the stored sign-in has been deleted."));
        co_return 0;
    }

    // Taken before the project, so `cloud groups --json P1` and `cloud groups P1 --json` both give
    // the project P1. Login and logout have returned by now, and reject --json as an unknown
    // argument.
    const bool asJson = Cli::takeFlag(arguments, QStringLiteral("--json"));
    QString project;
    if (verb == QLatin1String("groups") || verb == QLatin1String("cameras")) {
        if (arguments.isEmpty())
            throw std::invalid_argument(
                QStringLiteral("Usage: nimbora-cli cloud %1 PROJECT [--json]")
                    .arg(verb)
                    .toStdString());
        project = arguments.takeFirst();
    } else if (verb != QLatin1String("whoami") && verb != QLatin1String("projects")) {
        // An unknown verb stops here, before the token is loaded or refreshed. From here on the
        // verb is one of four, which is why the camera list at the end needs no test of its own.
        throw std::invalid_argument(std::string("Usage: nimbora-cli ") + usageText);
    }
    rejectRest(arguments);
    // On false, ensureToken has already told the user to log in, so no second message is printed.
    const bool usable = co_await CliCloudAccess::ensureToken(caller);
    if (!usable)
        co_return 1;

    if (verb == QLatin1String("whoami")) {
        QString user;
        try {
            // A token that passed the local check can still be refused by the service, so the
            // exception is turned into a hint to log in again.
            user = co_await caller.getAuthenticatedUser();
        } catch (const RedidAveAPIException &) {
            Cli::error(QStringLiteral("The cloud service did not accept the sign-in; run: "
                                      "nimbora-cli cloud login"));
            co_return 1;
        }
        // An array with a single object, so that --json gives a list for this verb as it does for
        // the other three.
        if (asJson)
            printJson(json::array({{{"email", user.toStdString()}}}));
        else
            Cli::out(PrintableText::escaped(user));
        co_return 0;
    }
    if (verb == QLatin1String("projects")) {
        const QList<Project> projects =
            co_await caller.getProjects(RedidAveAPICaller::ListReading::strict);
        json list = json::array();
        // Rows are printed as the loop goes, while JSON is collected and printed once as a single
        // document. With no projects the JSON form prints `[]`, the text form prints nothing, and
        // both return 0.
        for (const Project &p : projects) {
            list.push_back({{"id", p.id.toStdString()}, {"name", p.name.toStdString()}});
            if (!asJson)
                Cli::out(row({p.id, p.name}));
        }
        if (asJson)
            printJson(list);
        co_return 0;
    }
    if (verb == QLatin1String("groups")) {
        const QList<CameraGroup> groups =
            co_await caller.getCameraGroups(project, RedidAveAPICaller::ListReading::strict);
        json list = json::array();
        for (const CameraGroup &g : groups) {
            list.push_back({{"id", g.id.toStdString()}, {"name", g.name.toStdString()}});
            if (!asJson)
                Cli::out(row({g.id, g.name}));
        }
        if (asJson)
            printJson(list);
        co_return 0;
    }
    const QList<Camera> cameras =
        co_await caller.getCameras(project, RedidAveAPICaller::ListReading::strict);
    json list = json::array();
    for (const Camera &c : cameras) {
        // The keys stand in the same order as the columns of the text row below, and ordered_json
        // keeps that order; change the two together.
        list.push_back({{"id", c.id.toStdString()},
                        {"name", c.name.toStdString()},
                        {"modelName", c.modelName.toStdString()},
                        {"serialNumber", c.serialNumber.toStdString()},
                        {"cameraGroup", c.cameraGroup.toStdString()}});
        if (!asJson) {
            Cli::out(row({c.id, c.name, c.modelName, c.serialNumber, c.cameraGroup}));
        }
    }
    if (asJson)
        printJson(list);
    co_return 0;
}

const CliCommand::Registration registration{
    "cloud", "sign in to the cloud service and read its projects, camera groups and cameras",
    usageText, run};
} // namespace
