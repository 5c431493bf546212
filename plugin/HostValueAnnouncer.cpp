#include "HostValueAnnouncer.h"

void HostValueAnnouncer::announceNow()
{
    cancelPendingUpdate();

    // The wrapper hears this as a change made by the plug-in and sends the
    // value in its next block; the parameter's own listeners see their value
    // unchanged.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}
