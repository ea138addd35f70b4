#pragma once

#include <QString>
#include <QStringList>

namespace slidebox::strings {

/// A stretch of a string: `length` characters from `location`, counted in
/// QString characters (UTF-16 units), the way the operations below count.
struct StringRange {
    qsizetype location = 0;
    qsizetype length = 0;
};

/// Replaces the first occurrence of `target` in `receiver` by `replacement`,
/// searching from the start each time, until `target` occurs no more. Text
/// made by a replacement is searched too, so "  " -> " " takes any run of
/// blanks down to one. An empty target changes nothing.
///
/// Guard: a replacement that holds the target would never end, so it is
/// refused, as is any other request that keeps growing the text or running
/// far past what a terminating request needs (a rule such as "ab" -> "bbaa"
/// grows forever without holding its target). A refused request leaves the
/// receiver as it was and answers false; true otherwise.
bool replaceAllStrings(QString& receiver, const QString& target, const QString& replacement);

/// Form feed, tab, line feed and carriage return each become one blank, in
/// that order, then runs of blanks become one blank. A blank at the very
/// start or end stays, as one blank.
void replaceLineFeedAndCRBySpace(QString& receiver);

/// Picks the last `count` elements of `receiver`'s text in `range` that hold
/// at least one of "0123456789." ("a1" and a lone "." qualify), the text first
/// cleaned by replaceLineFeedAndCRBySpace and split at each blank. They are
/// put at the front of `elements`, in text order, ahead of what it held.
/// Answers true when `count` were found. With fewer than `count` elements in
/// all, `elements` is left untouched; otherwise every qualifying element
/// found stays inserted even when the answer is false (a count of 0 or less
/// is never reached: all qualifying elements are inserted, answer false).
/// A range reaching past the text is cut to the text.
bool getNbDigitElements(const QString& receiver, qsizetype count, StringRange range,
                        QStringList& elements);

/// A display form of an address with its password hidden:
/// "ftp://USER:*****@HOST:PORT" followed by the address's path. The scheme
/// is always "ftp". An empty password stays empty; any other password, and
/// an absent one, becomes "*****". A trailing "//" of the result is dropped.
/// An absent user, host or port stands as empty text in its place; the
/// parts keep the form (percent escapes) they have in the address. Text that
/// is not an absolute address gives the empty string, so nothing of a
/// password can show.
QString hidePasswordOfURLString(const QString& receiver);

} // namespace slidebox::strings
