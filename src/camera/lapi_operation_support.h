#pragma once

// What the storage, network and diagnostics operations of the local API share: decoding and
// judging the camera's answers, and the two shapes of operation that most of them are (a command
// answered true or false, a reader of a whole JSON object).

#include "camera/lapi_answers.h"
#include "camera/lapi_operations.h"
#include "camera/local_device_connector.h"

#include <QCoroTask>

#include <memory>

namespace LapiOperations {

// A connector for one operation, on the transport of the one that started it: the operation runs
// on safely when the dialog that owns the original goes away.
using Connector = std::shared_ptr<LocalDeviceConnector>;

// The answer's body as JSON; throws JsonDecodingException when it is not JSON.
LapiObject decoded(const LapiResponse &response, const char *operation);

// Status 200 and "ResponseCode", "SubResponseCode" and "StatusCode" of "Response" all 0.
bool succeeded(const LapiResponse &response, const LapiObject &answer);

// The compact JSON text of a value with the members named "Key" hidden, for the log.
QString loggable(const LapiObject &value);

// Status code, headers and (unless left out) body of an answer, one INFO line each; a JSON body
// is written with its "Key" members hidden.
void logAnswer(const LapiResponse &response, const char *category, bool withBody = true);

// A PUT of `body` (the empty text when it is null) judged by the success test. The body is logged
// (with its keys hidden) unless it is null. An answer that is not JSON fails with the decoding
// error.
QCoro::Task<bool> command(Connector connector, QString path, LapiObject body,
                          const char *operation);

// A GET whose answer must be a JSON object, returned whole; LAPIException when it is another
// JSON value, the decoding error when it is not JSON.
QCoro::Task<LapiObject> objectReader(Connector connector, QString path, const char *operation);

// "FilePath=" and the path, everything but unreserved characters and "/" percent-encoded.
QString filePathQuery(const QString &filePath);

} // namespace LapiOperations
