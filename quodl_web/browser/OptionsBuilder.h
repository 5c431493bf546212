#pragma once

namespace quodl
{
    // Something that adds its own settings to a set of options (the relays add
    // their event listener and their name to the browser's options).
    template<typename OptionsType>
    class OptionsBuilder
    {
    public:
        virtual ~OptionsBuilder() = default;

        // Message thread: the options given, with this builder's settings added.
        virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
    };
}
