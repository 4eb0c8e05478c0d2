#pragma once

// What assistive technology learns of a password field: a password field (role EditableText,
// state passwordEdit) with its name, place and state, and no text at all. Qt Quick's own
// interface for a text input hands out the text it holds through its text interface even while
// the field draws bullets, so every text input that is a password field when its interface is
// first asked for (TextField { echoMode: TextInput.Password }, NoEcho or PasswordEchoOnEdit)
// gets this one instead, for as long as it lives.
namespace PasswordFieldAccessible {

// Installs the accessibility factory, once. Factories installed later are asked first, so this
// comes after Qt Quick has installed its own (when the first QML file importing it is loaded),
// and before any password field is asked for its interface.
void install();

} // namespace PasswordFieldAccessible
