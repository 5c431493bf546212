/*
 * Maps reader problems onto status problems and names them for the page. ModelStatus turns itself
 * into the page's object. ModelStatusBoard stores the latest status under a lock and broadcasts
 * each change later, on the message thread.
 */
#include "ModelStatus.h"

ModelStatus::Problem ModelStatus::problemOf (ModelReader::Problem problem)
{
    switch (problem)
    {
        case ModelReader::Problem::none: return Problem::none;
        case ModelReader::Problem::missing: return Problem::missing;
        case ModelReader::Problem::notAFile: return Problem::notAFile;
        case ModelReader::Problem::tooLarge: return Problem::tooLarge;
        case ModelReader::Problem::unreadable: return Problem::unreadable;
        case ModelReader::Problem::damaged: return Problem::damaged;
    }
    // A value outside the listed cases is treated as unreadable.
    return Problem::unreadable;
}

const char* ModelStatus::problemKey (Problem problem)
{
    switch (problem)
    {
        case Problem::none: return "none";
        case Problem::missing: return "missing";
        case Problem::notAFile: return "notAFile";
        case Problem::tooLarge: return "tooLarge";
        case Problem::unreadable: return "unreadable";
        case Problem::damaged: return "damaged";
        // The one problem with no ModelReader counterpart.
        case Problem::notInCatalogue: return "notInCatalogue";
    }
    return "unreadable";
}

juce::var ModelStatus::toVar() const
{
    // chosenFile and reason are left out of the page's object.
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("problem", juce::String (problemKey (problem)));
    object->setProperty ("chosen", chosen);
    object->setProperty ("chosenName", chosenName);
    object->setProperty ("playing", playing);
    object->setProperty ("playingName", playingName);
    object->setProperty ("message", message);
    return object.release();
}

void ModelStatusBoard::set (ModelStatus status)
{
    {
        const juce::ScopedLock sl (lock);
        // The lock is released before the update is triggered; several sets before the message
        // thread runs give one broadcast, and get returns the latest.
        current = std::move (status);
    }
    triggerAsyncUpdate();
}

ModelStatus ModelStatusBoard::get() const
{
    const juce::ScopedLock sl (lock);
    // Returns a copy made under the lock.
    return current;
}
