/*
 * Keeps a list of attachments and runs a message-thread timer only while that list is non-empty.
 * Each tick walks the list in order, and add and remove may run during that walk.
 */
namespace quodl
{
    ParameterChangePoller::~ParameterChangePoller()
    {
        stopTimer();
    }

    void ParameterChangePoller::add (RealtimeParameterAttachment& attachment)
    {
        attachments.push_back (&attachment);
        if (! isTimerRunning())
            startTimer (intervalMs);
    }

    void ParameterChangePoller::remove (RealtimeParameterAttachment& attachment)
    {
        const auto it = std::find (attachments.begin(), attachments.end(), &attachment);
        if (it == attachments.end())
            return;

        // Example: while visiting index 2, removing index 1 or 2 drops visiting to 1, so the
        // loop's increment lands on whatever now sits at index 2 and nothing is skipped.
        if (static_cast<int> (it - attachments.begin()) <= visiting)
            --visiting;
        attachments.erase (it);

        if (attachments.empty())
            stopTimer();
    }

    void ParameterChangePoller::timerCallback()
    {
        // A handed-on change may destroy attachments (a page closing its window).
        for (visiting = 0; visiting < static_cast<int> (attachments.size()); ++visiting)
            attachments[static_cast<std::size_t> (visiting)]->handOnFlaggedChange();
        visiting = -1;
    }
}
