#include "uis/registration_file/change_setting_file_dialog.h"

#include "core/private_file.h"
#include "l10n/app_localizations.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"
#include "uis/components/file_picker.h"
#include "uis/components/save_path.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace {
// The category keeps the name the logs have always used for this tool.
Q_LOGGING_CATEGORY(lc, "change_setting_file")

const AppLocalizations &l10n() {
    return AppLocalizations::current();
}

// The file's whole content; nullopt when it cannot be read.
std::optional<QByteArray> readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    // readAll() returns what it got even when reading broke off, so only the error state reveals a
    // partial read. An empty file is no error and gives an empty array, not nullopt.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

// Writes the text in UTF-8, replacing any existing file only once the whole text is written. Both
// forms hold the camera's passwords, so the file is readable by its owner only.
bool writeWhole(const QString &path, const QString &text) {
    // The returned text is the error message; empty means that the file was written.
    const QString error = PrivateFile::write(path, text.toUtf8());
    if (!error.isEmpty())
        qCInfo(lc).noquote() << "the file could not be written:" << error;
    return error.isEmpty();
}
} // namespace

ChangeSettingFileDialogState::ChangeSettingFileDialogState(QObject *parent)
    : StepDialogState(parent) {}

void ChangeSettingFileDialogState::setEncrypt(bool encrypt) {
    if (_encrypt == encrypt)
        return;
    _encrypt = encrypt;
    emit encryptChanged();
    emit presentationChanged(); // the texts of the steps follow the direction
}

QString ChangeSettingFileDialogState::title() const {
    return _encrypt ? l10n().registrationFileEncryption() : l10n().registrationFileDecryption();
}

QString ChangeSettingFileDialogState::message() const {
    switch (step()) {
    case Step::selectInputFile:
        return _encrypt ? l10n().encryptTheConfigurationFile()
                        : l10n().decryptsTheConfigurationFile();
    case Step::fileWaiting:
        return _encrypt ? l10n().chooseARegistrationFileToEncrypt()
                        : l10n().chooseARegistrationFileToDecrypt();
    case Step::waiting:
        return _encrypt ? l10n().encryptionInProgress() : l10n().decryptionInProgress();
    case Step::selectOutputFile:
        return l10n().enterFileNameToSaveAFile();
    case Step::finished:
        return l10n().processFinished();
    case Step::showingErrorNotSelectFile:
        return l10n().noFileSelected();
    case Step::showingErrorEncodeDecode:
        return l10n().conversionFailed();
    case Step::showingErrorFileWrite:
        return l10n().fileCouldNotBeWritten();
    case Step::showingErrorKeyTable:
        return l10n().registrationFileKeyTableNotLoaded();
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new step lacks a text.
    return {};
}

bool ChangeSettingFileDialogState::busy() const {
    // These are the steps in which the coroutine is at work or waits for a file dialog.
    return step() == Step::fileWaiting || step() == Step::waiting ||
           step() == Step::selectOutputFile;
}

bool ChangeSettingFileDialogState::ended() const {
    // Defined by exclusion: a step added to the enum counts as an end step unless busy() lists it.
    return step() != Step::selectInputFile && !busy();
}

QString ChangeSettingFileDialogState::endButtonText() const {
    return step() == Step::finished ? l10n().finish() : l10n().exit();
}

QString ChangeSettingFileDialogState::inputExtension() const {
    return _encrypt ? QStringLiteral("json") : QStringLiteral("ini");
}

QString ChangeSettingFileDialogState::outputExtension() const {
    return _encrypt ? QStringLiteral("ini") : QStringLiteral("json");
}

QString ChangeSettingFileDialogState::outputPathFor(const QString &chosenPath) const {
    return SavePath::completed(chosenPath, outputExtension());
}

void ChangeSettingFileDialogState::next() {
    // One run per dialog: _started is not cleared here, so after an error step the conversion
    // cannot be started again in the same object.
    if (_started || step() != Step::selectInputFile)
        return;
    _started = true;
    _switchToWaitingStep();
}

QCoro::Task<> ChangeSettingFileDialogState::_switchToWaitingStep() {
    QPointer<ChangeSettingFileDialogState> self(this);
    // Copied once, so a setEncrypt() call while the file picker is open cannot change which
    // conversion branch runs below.
    const bool encrypting = _encrypt;
    // Has to come before the picker opens: message() depends on the step, and in fileWaiting it
    // yields the prompt that the picker is given.
    switchTo(Step::fileWaiting);
    const QStringList extensions{inputExtension()};
    const QString inputPath = co_await FilePicker::instance().openFile(message(), extensions);
    if (!self)
        co_return;
    // An empty path means that no file was chosen; this ends the run instead of returning to the
    // first step.
    if (inputPath.isEmpty()) {
        switchTo(Step::showingErrorNotSelectFile);
        co_return;
    }

    switchTo(Step::waiting);
    const std::optional<QByteArray> input = readWhole(inputPath);
    if (!input) {
        qCInfo(lc).noquote() << "input file could not be read:" << inputPath;
        switchTo(Step::showingErrorEncodeDecode);
        co_return;
    }
    // Checked before any conversion, so a missing table gets its own step and is not mistaken for
    // a bad input file.
    if (!AESEncryption::ensureLoaded()) {
        qCWarning(lc) << "the registration-file key table is not loaded";
        switchTo(Step::showingErrorKeyTable);
        co_return;
    }

    QString result;
    try {
        Configuration configuration;
        // Each branch loads the form that the input has and asks for the opposite one: encrypting
        // reads plain JSON and yields the container text, decrypting does the reverse.
        if (encrypting) {
            co_await configuration.loadDecrypted(*input);
            result = configuration.encrypted();
        } else {
            co_await configuration.loadEncrypted(*input);
            result = configuration.decrypted();
        }
    } catch (const AESEncryptionException &error) {
        // Cipher errors are told apart from other failures and share the step of a missing key
        // table. The exception may surface after the await, hence the test of self before
        // switching.
        qCWarning(lc).noquote() << error.toString();
        if (self)
            switchTo(Step::showingErrorKeyTable);
        co_return;
    } catch (const std::exception &error) {
        qCInfo(lc).noquote() << "conversion failed:" << error.what();
        if (self)
            switchTo(Step::showingErrorEncodeDecode);
        co_return;
    }
    if (!self)
        co_return;
    // An empty result counts as a failed conversion, so the user is not asked to save an empty
    // file.
    if (result.isEmpty()) {
        switchTo(Step::showingErrorEncodeDecode);
        co_return;
    }
    co_await _switchToselectOutputFileStep(result);
}

// The text is taken by value, so the coroutine owns it for as long as the save dialog stays open.
QCoro::Task<> ChangeSettingFileDialogState::_switchToselectOutputFileStep(QString result) {
    QPointer<ChangeSettingFileDialogState> self(this);
    switchTo(Step::selectOutputFile);
    // Gives example.ini when encrypting and example.json when decrypting.
    const QString proposedName = QStringLiteral("example.") + outputExtension();
    const QString title = l10n().enterFileNameToSaveAFile();
    const QString extension = outputExtension();
    // A name without the extension gets it; an existing file of the completed name is asked about.
    const QString path = co_await SavePath::choose(title, proposedName, extension);
    if (!self)
        co_return;
    // Giving up the save dialog ends in the same step as choosing no input; the converted text is
    // dropped and nothing is written.
    if (path.isEmpty()) {
        switchTo(Step::showingErrorNotSelectFile);
        co_return;
    }
    qCInfo(lc).noquote() << "pathname:" << path;
    switchTo(writeWhole(path, result) ? Step::finished : Step::showingErrorFileWrite);
}
