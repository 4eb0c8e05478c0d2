#pragma once

#include <QByteArray>
#include <QCoroTask>

// Whether what a camera's agent handed over as its registration file is worth keeping as a
// back-up: a container that the key table opens and whose content is a registration file. An
// HTML error page, zero bytes or a container under an unknown key would be useless for a restore.
namespace BackUpCheck {

enum class Verdict {
    usable,
    empty,               // no bytes, or only white space
    notRegistrationFile, // does not open, or opens to something else
    keyTableMissing,     // no key table is loaded, so nothing can be checked
};

QCoro::Task<Verdict> check(QByteArray bytes);

} // namespace BackUpCheck
