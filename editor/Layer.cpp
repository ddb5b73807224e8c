/*
 * Sets up a child that ignores the mouse, can cache its image, and paints through painter when one
 * is set.
 */
#include "Layer.h"

namespace qarv::zoxt::ui
{

Layer::Layer(bool cached)
{
    setInterceptsMouseClicks(false, false);
    setBufferedToImage(cached);
}

void Layer::paint(juce::Graphics& g)
{
    if (painter)
        painter(g);
}

} // namespace qarv::zoxt::ui
