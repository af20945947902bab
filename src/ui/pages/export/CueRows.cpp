/*
 * Turns a batch render plan into what the cue list shows. It builds each cue's problem text by
 * key, the names of the cues a render will deliver, the findings text, and a hint on how to leave
 * out cues that have nothing to render. followCues rebuilds the rows to match the session's cues.
 * hasNothingToRender is the shared test behind describeProblem, namesOfCuesToRender and
 * describeWayOut.
 */
#include "CueRows.h"

#include <algorithm>

namespace dunmoor::ui::CueRows
{

bool hasNothingToRender (const CuePlan& plan)
{
    const auto& stems = plan.request.stems;

    // A plan refused before its stems were planned (too many tracks) has none to look at.
    if (stems.empty())
        return false;

    // True only when there is at least one stem and every stem has no track; a single stem with
    // one track makes it false.
    return std::all_of (stems.begin(), stems.end(), [] (const StemPlan& stem) { return stem.tracks.empty(); });
}

juce::String describeProblem (const CuePlan& plan)
{
    if (plan.validation.errors.isEmpty())
        return {};

    // The cause is told apart by the plan's unassigned tracks: with none listed the row gets the
    // unreadable-tracks text, with some it gets the no-stem text.
    if (hasNothingToRender (plan))
        return plan.request.unassignedTracks.isEmpty() ? "Nothing to render: every track is unreadable."
                                                       : "Nothing to render: no track is assigned to a stem.";

    // Otherwise every error of the cue is joined into one line, separated by spaces.
    return plan.validation.errors.joinIntoString (" ");
}

Problems findProblems (const BatchPlan& plan)
{
    Problems problems;

    for (const auto& cue : plan.cues)
    {
        const auto text = describeProblem (cue);

        // Only cues with a non-empty problem get an entry; a second cue with the same key replaces
        // the first one's text.
        if (text.isNotEmpty())
            problems[cue.request.cueKey] = text;
    }

    return problems;
}

juce::StringArray namesOfCuesToRender (const BatchPlan& plan)
{
    juce::StringArray names;

    for (const auto& cue : plan.cues)
        if (! hasNothingToRender (cue))
            names.add (cue.request.cueName);

    return names;
}

std::vector<CueResultRow> followCues (const std::vector<CueResultRow>& rows, const std::vector<Cue>& cues, const Problems& problems,
                                      const OutdatedNotes& outdated)
{
    std::vector<CueResultRow> result;
    result.reserve (cues.size());

    for (const auto& cue : cues)
    {
        // Rows are matched by key, not by position, so a renamed or reordered cue keeps its last
        // run's results.
        const auto existing = std::find_if (rows.begin(), rows.end(), [&cue] (const CueResultRow& row) { return row.key == cue.key; });
        // Copying the existing row keeps its results; the fields below are then overwritten from
        // the cue.
        auto row = existing != rows.end() ? *existing : CueResultRow();
        row.key = cue.key;
        row.name = cue.name;
        row.included = cue.included;
        row.trimSeconds = cue.trimStartSeconds;

        const auto problem = problems.find (cue.key);
        row.planProblem = problem != problems.end() ? problem->second : juce::String();

        // Only a row with results has findings that can have passed.
        const auto note = outdated.find (cue.key);
        row.outdatedNote = row.hasResult && note != outdated.end() ? note->second : juce::String();
        result.push_back (std::move (row));
    }

    // Rows whose key matches no cue are never copied, which is how a removed cue's row drops out;
    // the order is that of cues.
    return result;
}

juce::String listFindings (const BatchPlan& exportPlan)
{
    juce::StringArray lines;

    for (const auto& error : exportPlan.errors)
        lines.add ("ERROR    " + error);

    for (const auto& warning : exportPlan.warnings)
        lines.add ("warning  " + warning);

    // Errors always come before warnings; both prefixes are nine characters, so the texts line up
    // in a monospaced font.
    return lines.joinIntoString ("\n");
}

juce::String describeWayOut (const BatchPlan& plan)
{
    juce::StringArray names;

    // Only refused cues with nothing to render and a non-empty name are listed, each in single
    // quotes.
    for (const auto& cue : plan.cues)
        if (! cue.ok && hasNothingToRender (cue) && cue.request.cueName.isNotEmpty())
            names.add ("'" + cue.request.cueName + "'");

    if (names.isEmpty())
        return {};

    constexpr int namesShown = 3;
    const auto count = names.size();
    juce::String listed;

    // Up to three names: 'A', 'B', 'C' become "'A', 'B' and 'C'", and a single name stands alone.
    if (count <= namesShown)
    {
        const auto last = names[count - 1];
        names.remove (count - 1);
        listed = names.isEmpty() ? last : names.joinIntoString (", ") + " and " + last;
    }
    else
    {
        // More than three: five names keep the first three and end with "and 2 more".
        names.removeRange (namesShown, count);
        listed = names.joinIntoString (", ") + " and " + juce::String (count - namesShown) + " more";
    }

    // count is taken before the list is cut, so "it" or "them" follows every named cue, not just
    // those shown.
    return "Untick " + listed + " in the cue list below to leave " + (count == 1 ? "it" : "them") + " out, or remove "
         + (count == 1 ? "its" : "their") + " tracks on the Import page.";
}

} // namespace dunmoor::ui::CueRows
