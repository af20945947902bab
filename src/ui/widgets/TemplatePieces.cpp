/*
 * Holds a naming template as an ordered list of pieces (tokens and text) plus a separator, and
 * edits it. Every edit returns an EditResult saying whether the template changed, whether chips
 * need rebuilding, which piece is being retyped, and which new word to add to the vocabulary. Only
 * one text piece is retyped at a time. Any other edit first commits that retype, which may delete
 * the piece, so incoming indices are shifted with followRemoval before use. Drag descriptions
 * carry "add" and "move" drops as text, and flowChips, countRows and insertionIndexAt lay the
 * chips out in wrapped rows and map a point back to a gap between them.
 */
#include "TemplatePieces.h"

namespace dunmoor::ui
{

void TemplatePieces::EditResult::merge (const EditResult& other)
{
    // Flags add up, while a later retype index or word replaces an earlier one.
    changed = changed || other.changed;
    rebuild = rebuild || other.rebuild;

    if (other.retypeIndex >= 0)
        retypeIndex = other.retypeIndex;

    if (other.wordToAdd.isNotEmpty())
        wordToAdd = other.wordToAdd;
}

void TemplatePieces::setTemplate (const juce::String& nameTemplate)
{
    retypeIndex = -1;
    retypeText.clear();

    // found starts as the separator in force, so that separator stays unless the split writes
    // another.
    auto found = separator;
    pieces = splitNamingTemplate (nameTemplate, &found, separator);
    separator = found;
}

bool TemplatePieces::setSeparator (const juce::String& newSeparator)
{
    if (newSeparator == separator)
        return false;

    separator = newSeparator;
    return true;
}

juce::String TemplatePieces::getTemplateString() const
{
    return joinTemplateSegments (pieces, separator);
}

namespace
{
    /** Follows an index over the removal of the piece at removed (-1: none). False when the
        index named that very piece. */
    bool followRemoval (int removed, int& index)
    {
        if (removed < 0)
            return true;

        // For example, with removed 2: index 5 becomes 4, index 1 stays, and index 2 reports
        // false.
        if (removed == index)
            return false;

        if (removed < index)
            --index;

        return true;
    }
} // namespace

bool TemplatePieces::isTextPiece (int index) const
{
    return juce::isPositiveAndBelow (index, (int) pieces.size()) && ! pieces[(size_t) index].isToken;
}

TemplatePieces::EditResult TemplatePieces::closeRetypeBeforeEdit (int& removedIndex)
{
    removedIndex = -1;

    if (! isRetyping())
        return {};

    const auto index = retypeIndex;
    const auto countBefore = pieces.size();
    // Closing counts as confirming. If the retyped text was empty or made only of separators, the
    // piece is gone, and the shrinking piece count shows it.
    auto result = commitRetype (true);

    if (pieces.size() < countBefore)
        removedIndex = index;

    return result;
}

TemplatePieces::EditResult TemplatePieces::insertAt (TemplateSegment piece, int& index)
{
    int removed = -1;
    auto result = closeRetypeBeforeEdit (removed);
    followRemoval (removed, index);

    // Any index outside 0..size, including -1, appends. The index is passed by reference, so the
    // caller learns where the piece landed.
    if (index < 0 || index > (int) pieces.size())
        index = (int) pieces.size();

    pieces.insert (pieces.begin() + index, std::move (piece));
    return result;
}

TemplatePieces::EditResult TemplatePieces::insertPiece (TemplateSegment piece, int index)
{
    if (! piece.isToken && piece.text.trim().isEmpty())
        return insertEmptyTextPiece (index);

    auto result = insertAt (std::move (piece), index);
    result.changed = true;
    result.rebuild = true;
    return result;
}

TemplatePieces::EditResult TemplatePieces::insertEmptyTextPiece (int index)
{
    // The new empty piece does not count as a change. If it is later cancelled or left empty,
    // commitRetype removes it with changed false.
    auto result = insertAt ({ false, {} }, index);
    retypeIndex = index;
    retypeText.clear();
    result.rebuild = true;
    result.retypeIndex = index;
    return result;
}

TemplatePieces::EditResult TemplatePieces::removePiece (int index)
{
    int removed = -1;
    auto result = closeRetypeBeforeEdit (removed);

    // The piece to remove was the one being retyped, and closing the retype already erased it.
    if (! followRemoval (removed, index))
        return result;

    if (! juce::isPositiveAndBelow (index, (int) pieces.size()))
        return result;

    pieces.erase (pieces.begin() + index);
    result.changed = true;
    result.rebuild = true;
    return result;
}

TemplatePieces::EditResult TemplatePieces::movePiece (int from, int insertionIndex)
{
    int removed = -1;
    auto result = closeRetypeBeforeEdit (removed);

    if (! followRemoval (removed, from))
        return result;

    followRemoval (removed, insertionIndex);

    if (! juce::isPositiveAndBelow (from, (int) pieces.size()))
        return result;

    const auto before = pieces;
    auto piece = pieces[(size_t) from];
    pieces.erase (pieces.begin() + from);

    // insertionIndex names a gap before the removal. For A B C D, moving 0 to 3 erases A, moves
    // the gap to 2, and gives B C A D.
    if (from < insertionIndex)
        --insertionIndex;

    insertionIndex = juce::jlimit (0, (int) pieces.size(), insertionIndex);
    pieces.insert (pieces.begin() + insertionIndex, std::move (piece));

    // Dropping a piece onto its own place (from 1 to gap 1 or 2) leaves the list as it was, and
    // nothing is reported.
    if (pieces != before)
    {
        result.changed = true;
        result.rebuild = true;
    }

    return result;
}

TemplatePieces::EditResult TemplatePieces::startRetype (int index)
{
    if (retypeIndex == index)
        return {};

    int removed = -1;
    auto result = closeRetypeBeforeEdit (removed);

    if (! followRemoval (removed, index))
        return result;

    // Tokens are never retyped.
    if (! isTextPiece (index))
        return result;

    retypeIndex = index;
    retypeText = pieces[(size_t) index].text;
    result.retypeIndex = index;
    return result;
}

TemplatePieces::EditResult TemplatePieces::commitRetype (bool commit)
{
    EditResult result;

    if (! isRetyping())
        return result;

    const auto index = retypeIndex;
    const auto typed = retypeText.trim();
    // The retype state is cleared before the checks, so every path out of this function ends the
    // retype.
    retypeIndex = -1;
    retypeText.clear();
    result.rebuild = true;

    if (! isTextPiece (index))
        return result;

    auto& piece = pieces[(size_t) index];
    const auto previous = piece.text;
    const bool wasNew = previous.isEmpty();

    if (commit && typed.isNotEmpty())
    {
        const auto& separators = getSeparatorCharacters();
        // Separator characters at either end are stripped, because they would double the separator
        // when the pieces are joined. Text made only of separators removes the piece, and that
        // counts as a change only if the piece had text before.
        const auto cleaned = typed.trimCharactersAtStart (separators).trimCharactersAtEnd (separators);

        if (cleaned.isEmpty())
        {
            pieces.erase (pieces.begin() + index);
            result.changed = ! wasNew;
            return result;
        }

        piece.text = cleaned;

        if (! vocabulary.contains (cleaned, true))
            result.wordToAdd = cleaned;

        result.changed = cleaned != previous;
        return result;
    }

    // Escape keeps a piece that already had its text; a new piece that never got one goes,
    // and so does one whose text the user cleared and confirmed.
    if (wasNew || commit)
    {
        pieces.erase (pieces.begin() + index);
        result.changed = ! wasNew;
    }

    return result;
}

//==============================================================================
bool TemplatePieces::isInterestedIn (const juce::String& description, bool fromThisSequence)
{
    if (! description.startsWith (dragPrefix))
        return false;

    // Additions are accepted from any source, but a move only from this same sequence.
    return ! description.substring ((int) strlen (dragPrefix)).startsWith ("move") || fromThisSequence;
}

TemplatePieces::EditResult TemplatePieces::applyDrop (const juce::String& description, int insertionIndex)
{
    const auto drag = parseDragDescription (description);

    if (drag.action == "move")
    {
        const auto digits = drag.index.trim();

        // A minus sign passes here. A negative index then fails movePiece's range check.
        if (digits.isEmpty() || ! digits.containsOnly ("-0123456789"))
            return {};

        return movePiece (digits.getIntValue(), insertionIndex);
    }

    // Any letter other than "x" makes a token only when it is "t"; other letters give a text
    // piece. An "x" with no text opens a new piece for typing instead.
    if (drag.letter != "x" || drag.text.isNotEmpty())
        return insertPiece ({ drag.letter == "t", drag.text }, insertionIndex);

    return insertEmptyTextPiece (insertionIndex);
}

juce::String TemplatePieces::makeDragDescription (ChipKind kind, int index, bool isToken, const juce::String& text)
{
    const auto action = kind == ChipKind::sequencePiece ? "move" : "add";
    // The text goes last, so it may contain colons. For example, "move:2:x:a:b" parses back to
    // index "2", letter "x" and text "a:b".
    return juce::String (dragPrefix) + action + ":" + juce::String (index) + ":" + (isToken ? "t" : "x") + ":" + text;
}

TemplatePieces::DragDescription TemplatePieces::parseDragDescription (const juce::String& description)
{
    DragDescription result;
    // The prefix is looked for anywhere, not only at the start. Without it, every field comes back
    // empty.
    const auto start = description.indexOf (dragPrefix);
    auto rest = start >= 0 ? description.substring (start + (int) strlen (dragPrefix)) : juce::String();

    auto takeField = [&rest]
    {
        const auto colon = rest.indexOfChar (':');

        if (colon < 0)
        {
            auto all = rest;
            rest.clear();
            return all;
        }

        auto field = rest.substring (0, colon);
        rest = rest.substring (colon + 1);
        return field;
    };

    result.action = takeField();
    result.index = takeField();
    result.letter = takeField();
    result.text = rest;
    return result;
}

//==============================================================================
juce::String TemplatePieces::getChipCaption (const juce::String& token)
{
    return getNamingTokenCaption (token);
}

juce::String TemplatePieces::getChipLabel (ChipKind kind, bool isToken, const juce::String& text)
{
    if (kind == ChipKind::freeText)
        return "Text...";

    if (isToken)
        return getChipCaption (text);

    if (text.isEmpty())
        return "Text";

    return "\"" + text + "\"";
}

std::vector<juce::Rectangle<int>> TemplatePieces::flowChips (const std::vector<int>& widths, int startX, int startY, int rightLimit)
{
    std::vector<juce::Rectangle<int>> chips;
    chips.reserve (widths.size());
    int x = startX, y = startY;
    bool firstInRow = true;

    for (auto width : widths)
    {
        // The first chip of a row is placed even if it is wider than the limit. With startX 0 and
        // limit 100, a second 60-wide chip would end at 120 + chipGap, so it starts a new row one
        // rowPitch lower.
        if (! firstInRow && x + width > rightLimit)
        {
            x = startX;
            y += rowPitch;
        }

        chips.emplace_back (x, y, width, chipHeight);
        x += width + chipGap;
        firstInRow = false;
    }

    return chips;
}

int TemplatePieces::countRows (const std::vector<juce::Rectangle<int>>& chips)
{
    // An empty layout still counts as one row.
    int rows = 1;

    for (size_t i = 1; i < chips.size(); ++i)
        if (chips[i].getY() != chips[i - 1].getY())
            ++rows;

    return rows;
}

int TemplatePieces::insertionIndexAt (const std::vector<juce::Rectangle<int>>& chips, juce::Point<int> point)
{
    // Chips in rows above the point have bottoms at or above it and are skipped. Within the
    // point's row, a point over a chip's left half gives the gap before that chip, and a point
    // over its right half gives the gap after it.
    for (size_t i = 0; i < chips.size(); ++i)
        if (chips[i].getBottom() > point.y && chips[i].getCentreX() > point.x)
            return (int) i;

    return (int) chips.size();
}

} // namespace dunmoor::ui
