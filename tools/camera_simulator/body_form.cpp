/*
 * Checks a request body against example bodies and words the first difference it finds. The
 * overloads that take bytes parse the body and end in the one for a parsed value, which runs
 * compare against one form after another and returns as soon as one fits. When none fits,
 * nameDistance and the count of matched parts rank the forms, and the complaint about the
 * best-ranked form is returned. An Outcome carries complaint and count through the recursion of
 * compare; nothing is kept between calls.
 */
#include "body_form.h"

#include <algorithm>
#include <utility>

namespace BodyForm {
namespace {
const char *typeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a number with a fraction";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    default:
        return "something else";
    }
}

bool sameType(const Json &a, const Json &b) {
    // The parser stores 5 as unsigned and -5 as signed, so type() alone would tell two integers
    // apart. 5.0 is a float and does not fit an integer form.
    return (a.is_number_integer() && b.is_number_integer()) || a.type() == b.type();
}

QString quoted(const std::string &name) {
    return QLatin1Char('"') + QString::fromStdString(name) + QLatin1Char('"');
}

QString joined(const QString &where, const QString &member) {
    return where.isEmpty() ? member : where + QLatin1Char('.') + member;
}

struct Outcome {
    std::optional<QString> why;
    int matched = 0; // members and elements that fit before the first mismatch
};

void compare(const Json &value, const Json &form, const QString &where, Outcome &outcome) {
    const QString name = where.isEmpty() ? QStringLiteral("the body") : where;
    if (!sameType(value, form)) {
        outcome.why = QStringLiteral("%1 is %2, not %3").arg(name, typeName(value), typeName(form));
        return;
    }
    if (form.is_object()) {
        auto sent = value.begin();
        int position = 1;
        for (auto it = form.begin(); it != form.end(); ++it, ++sent, ++position) {
            const std::string &member = it.key();
            // The end test comes first because an end iterator has no key to read. With the form
            // A, B, C, the body A, C lacks member 2 (B); in A, C, B the member B exists, so C is
            // reported as out of order; in A, X, B, C the unknown X is named.
            if (sent == value.end() || (sent.key() != member && !value.contains(member))) {
                outcome.why = QStringLiteral("%1 lacks member %2 %3")
                                  .arg(name)
                                  .arg(position)
                                  .arg(quoted(member));
                return;
            }
            if (sent.key() != member) {
                outcome.why = form.contains(sent.key())
                                  ? QStringLiteral("member %1 of %2 is %3 where the camera "
                                                   "expects %4 (out of order)")
                                        .arg(position)
                                        .arg(name, quoted(sent.key()), quoted(member))
                                  : QStringLiteral("%1 has a member the camera does not take: "
                                                   "%2 (member %3)")
                                        .arg(name, quoted(sent.key()))
                                        .arg(position);
                return;
            }
            compare(sent.value(), it.value(), joined(where, quoted(member)), outcome);
            if (outcome.why)
                return;
            // Nested calls add to the same count, so a fitting member A that holds B and C adds 3:
            // B, C, then A itself.
            ++outcome.matched;
        }
        // The loop leaves position one past the form's last member: after a form of two, the first
        // surplus member is number 3.
        if (sent != value.end())
            outcome.why = QStringLiteral("%1 has a member too many: %2 (member %3)")
                              .arg(name, quoted(sent.key()))
                              .arg(position);
        return;
    }
    if (form.is_array()) {
        // Comes before the elements so that value[i] stays in range below; an empty array in a
        // form fits only an empty array.
        if (value.size() != form.size()) {
            outcome.why = QStringLiteral("%1 has %2 elements, not %3")
                              .arg(name)
                              .arg(value.size())
                              .arg(form.size());
            return;
        }
        for (size_t i = 0; i < form.size(); ++i) {
            compare(value[i], form[i], QStringLiteral("%1[%2]").arg(name).arg(i), outcome);
            if (outcome.why)
                return;
            ++outcome.matched;
        }
    }
}
// How many member names the value and the form do not share, at every level: the form the body
// was meant to have is the one it differs least from by name.
int weight(const Json &value) {
    // The 1 stands for the name the value is stored under. Array elements have no name, so each
    // gives its 1 back: [{"A":1},{"A":1}] weighs 1 + (2 - 1) + (2 - 1) = 3.
    int names = 1;
    if (value.is_structured())
        for (const Json &inner : value)
            names += weight(inner) - (value.is_array() ? 1 : 0);
    return names;
}

// Adds the names the value lacks to those it has in excess, nested names included. For the form
// {A, B:{C}} and the body {A, D}, B costs 2 and D costs 1, so the distance is 3. Member order does
// not matter here.
int nameDistance(const Json &value, const Json &form) {
    if (value.is_object() && form.is_object()) {
        int distance = 0;
        for (auto it = form.begin(); it != form.end(); ++it) {
            const auto sent = value.find(it.key());
            distance += sent == value.end() ? weight(it.value()) : nameDistance(*sent, it.value());
        }
        for (auto it = value.begin(); it != value.end(); ++it)
            distance += form.contains(it.key()) ? 0 : weight(it.value());
        return distance;
    }
    if (value.is_array() && form.is_array()) {
        const size_t common = std::min(value.size(), form.size());
        // A surplus or absent element costs 1, whatever it contains.
        int distance = int(std::max(value.size(), form.size()) - common);
        for (size_t i = 0; i < common; ++i)
            distance += nameDistance(value[i], form[i]);
        return distance;
    }
    // Differing types cost nothing; compare is what reports them.
    return 0;
}
} // namespace

Json parsed(const QByteArray &body) {
    // With exceptions turned off, bad or empty input yields a discarded value instead of a throw.
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

Json form(const char *jsonText) {
    // Throws on malformed text, unlike parsed().
    return Json::parse(jsonText);
}

std::optional<QString> mismatch(const Json &value, const std::vector<Json> &forms) {
    if (value.is_discarded())
        return QStringLiteral("the body is not JSON");
    // The form the body differs least from by its member names, then the one it follows furthest.
    QString nearest;
    std::optional<std::pair<int, int>> best;
    for (const Json &form : forms) {
        Outcome outcome;
        compare(value, form, QString(), outcome);
        if (!outcome.why)
            return std::nullopt;
        // The distance is negated so that the greater pair is the better one, and the match count
        // only breaks ties: {-1, 0} beats {-3, 5}. On equal ranks the earlier form stays.
        const std::pair<int, int> rank{-nameDistance(value, form), outcome.matched};
        if (!best || rank > *best) {
            best = rank;
            nearest = *outcome.why;
        }
    }
    // Still unset only when the list of forms is empty.
    if (!best)
        return QStringLiteral("the camera takes no body here");
    return nearest;
}

std::optional<QString> mismatch(const QByteArray &body, const std::vector<Json> &forms) {
    return mismatch(parsed(body), forms);
}

std::optional<QString> mismatch(const QByteArray &body, const Json &form) {
    return mismatch(body, std::vector<Json>{form});
}
} // namespace BodyForm
