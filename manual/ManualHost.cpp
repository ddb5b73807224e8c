/*
 * Owns at most one manual view and closes it on request. The view's close callback only posts the
 * close to the message loop, guarded by a weak pointer to the host's alive flag, so a host
 * destroyed before that call runs is not touched.
 */
#include "ManualHost.h"
#include "ManualEmbedded.h"

namespace qarv::manual
{

ManualHost::ManualHost() : alive(std::make_shared<bool>(true)) {}

ManualHost::~ManualHost()
{
    // The view goes before the callback that might be called about it.
    view.reset();
}

void ManualHost::open(juce::Component& parent, const Theme& theme)
{
    if (view != nullptr)
        return;
    auto v = makeEmbedded(theme);
    std::weak_ptr<bool> weakAlive = alive;
    v->onClose = [this, weakAlive] {
        juce::MessageManager::callAsync([this, weakAlive] {
            if (weakAlive.lock() != nullptr)
                close();
        });
    };
    v->setVisible(true);
    parent.addChildComponent(*v);
    v->setBounds(0, 0, parent.getWidth(), parent.getHeight());
    view = std::move(v);
    view->grabKeyboardFocus();
    if (onOpenChanged)
        onOpenChanged(true);
}

void ManualHost::close()
{
    view.reset();
    if (onOpenChanged)
        onOpenChanged(false);
}

} // namespace qarv::manual
