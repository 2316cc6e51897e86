/*
 * Parses the program's arguments with Qt's QCommandLineParser into one action plus the settings.
 * The help text is built from the same option table, so it lists what the parser accepts. The
 * constructor stops at the first refusal: a parse error or a stray argument sets Fail with a
 * message. Help takes precedence over version, and the remaining options are still read whichever
 * action was chosen.
 */
#include "headless/CommandLine.h"

#include <QCommandLineParser>

namespace vkr {
namespace {

const QCommandLineOption kHelp({"h", "help"}, "Show this help and exit.");
const QCommandLineOption kVersion({"v", "version"}, "Show the version and exit.");
const QCommandLineOption kRunDirectory("run-dir", "Run in <folder> instead of the default run directory.", "folder");
const QCommandLineOption kHeadless("headless",
                                   "Run without windows: standard input is the command box, standard output "
                                   "the console.");
const QCommandLineOption kUpdateHost("update-host", "Fetch the update-source list from <host>.", "host");
const QCommandLineOption kResolverHost("resolver-host", "Resolve share links through <host>.", "host");

void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription("Velkorin: hosts Mirai Console and manages its QQ account.");
    parser.addOptions({kHelp, kVersion, kRunDirectory, kHeadless, kUpdateHost, kResolverHost});
}

}  // namespace

CommandLine::CommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    AddOptions(parser);
    // parse() does not print anything or exit on error; it only reports the error, which is kept
    // for the caller to show.
    if (!parser.parse(arguments)) {
        action_ = Action::Fail;
        error_ = parser.errorText().toStdString();
        return;
    }
    // The parser takes the first argument as the program name and does not list it here, so any
    // entry is a stray word, and only the first is named.
    if (!parser.positionalArguments().isEmpty()) {
        action_ = Action::Fail;
        error_ = "Unexpected argument '" + parser.positionalArguments().constFirst().toStdString() + "'.";
        return;
    }
    if (parser.isSet(kHelp)) {
        action_ = Action::ShowHelp;
    } else if (parser.isSet(kVersion)) {
        action_ = Action::ShowVersion;
    }
    // Read even when help or version was asked for; the caller acts on action() first.
    headless_ = parser.isSet(kHeadless);
    if (parser.isSet(kRunDirectory)) runDirectory_ = parser.value(kRunDirectory).toStdString();
    if (parser.isSet(kUpdateHost)) {
        // Kept as "--name=value" strings, so they can be handed on as arguments unchanged.
        updateArguments_.push_back("--update-host=" + parser.value(kUpdateHost).toStdString());
    }
    if (parser.isSet(kResolverHost)) {
        updateArguments_.push_back("--resolver-host=" + parser.value(kResolverHost).toStdString());
    }
}

// A fresh parser with the same options gives the same help text as the one the constructor used;
// an empty default directory is shown as none, with a hint.
std::string CommandLine::HelpText(const std::filesystem::path& defaultRunDirectory) {
    QCommandLineParser parser;
    AddOptions(parser);
    std::string text = parser.helpText().toStdString();
    text += "\nDefault run directory of this copy: " +
            (defaultRunDirectory.empty() ? std::string("(none: set HOME or use --run-dir)")
                                         : defaultRunDirectory.string()) +
            "\n";
    text +=
        "\nCommands in headless mode, besides the console's own (\"vkr help\"):\n"
        "  vkr update-source   refresh the update-source list\n"
        "  vkr update          download Mirai's libraries and plug-ins\n"
        "  vkr env             check the installed Java\n"
        "  vkr account on      enable account management\n"
        "  vkr account off     stop account management\n"
        "  vkr quit            stop Mirai and exit (as do end of input, SIGINT and SIGTERM)\n";
    return text;
}

std::string CommandLine::VersionText() { return std::string("velkorin ") + VKR_VERSION + "\n"; }

}  // namespace vkr
