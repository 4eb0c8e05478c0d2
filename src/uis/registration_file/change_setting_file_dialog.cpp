#include "uis/registration_file/change_setting_file_dialog.h"

#include "l10n/app_localizations.h"
#include "registration_file/aes_encryption.h"
#include "registration_file/configuration.h"
#include "uis/components/file_picker.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>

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
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

// Writes the text in UTF-8, replacing any existing file only once the whole text is written.
bool writeWhole(const QString &path, const QString &text) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
} // namespace

ChangeSettingFileDialogState::ChangeSettingFileDialogState(QObject *parent)
    : StepDialogState(parent) {}

void ChangeSettingFileDialogState::setEncrypt(bool encrypt) {
    if (_encrypt == encrypt)
        return;
    _encrypt = encrypt;
    emit encryptChanged();
    emit stepChanged(); // the texts of the steps follow the direction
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
    return {};
}

bool ChangeSettingFileDialogState::busy() const {
    return step() == Step::fileWaiting || step() == Step::waiting ||
           step() == Step::selectOutputFile;
}

bool ChangeSettingFileDialogState::ended() const {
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
    if (QFileInfo(chosenPath).fileName().contains(QLatin1Char('.')))
        return chosenPath;
    return chosenPath + QLatin1Char('.') + outputExtension();
}

void ChangeSettingFileDialogState::next() {
    if (_started || step() != Step::selectInputFile)
        return;
    _started = true;
    _switchToWaitingStep();
}

QCoro::Task<> ChangeSettingFileDialogState::_switchToWaitingStep() {
    QPointer<ChangeSettingFileDialogState> self(this);
    const bool encrypting = _encrypt;
    switchTo(Step::fileWaiting);
    const QStringList extensions{inputExtension()};
    const QString inputPath = co_await FilePicker::instance().openFile(message(), extensions);
    if (!self)
        co_return;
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
    if (!AESEncryption::isLoaded()) {
        qCWarning(lc) << "the registration-file key table is not loaded";
        switchTo(Step::showingErrorKeyTable);
        co_return;
    }

    QString result;
    try {
        Configuration configuration;
        if (encrypting) {
            co_await configuration.loadDecrypted(*input);
            result = configuration.encrypted();
        } else {
            co_await configuration.loadEncrypted(*input);
            result = configuration.decrypted();
        }
    } catch (const AESEncryptionException &error) {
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
    if (result.isEmpty()) {
        switchTo(Step::showingErrorEncodeDecode);
        co_return;
    }
    co_await _switchToselectOutputFileStep(result);
}

QCoro::Task<> ChangeSettingFileDialogState::_switchToselectOutputFileStep(QString result) {
    QPointer<ChangeSettingFileDialogState> self(this);
    switchTo(Step::selectOutputFile);
    const QString proposedName = QStringLiteral("example.") + outputExtension();
    const QStringList extensions{outputExtension()};
    const QString chosenPath = co_await FilePicker::instance().saveFile(
        l10n().enterFileNameToSaveAFile(), proposedName, extensions);
    if (!self)
        co_return;
    if (chosenPath.isEmpty()) {
        switchTo(Step::showingErrorNotSelectFile);
        co_return;
    }
    const QString path = outputPathFor(chosenPath);
    qCInfo(lc).noquote() << "pathname:" << path;
    switchTo(writeWhole(path, result) ? Step::finished : Step::showingErrorFileWrite);
}
