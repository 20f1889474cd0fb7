#pragma once

#include "app/Dialogs.h"

#include <QString>
#include <utility>
#include <vector>

namespace korvix {

// Messages a job has to give while it holds a lock, shown once the holder
// lets it go: a box open under the lock would keep every other run of the
// tool waiting on this one. Declared before the lock, so that it is shown
// after the lock's scope has ended, however the job ends.
class HeldMessages {
public:
    HeldMessages() = default;
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    ~HeldMessages() { showNow(); }

    void add(const QString& text, MessageIcon icon = MessageIcon::Error) { m_texts.emplace_back(text, icon); }

    void showNow()
    {
        auto texts = std::move(m_texts);
        m_texts.clear();
        for (const auto& [text, icon] : texts) {
            try {
                showMessage(text, icon);
            } catch (...) {
                // A message that cannot be shown changes nothing of the job.
            }
        }
    }

private:
    std::vector<std::pair<QString, MessageIcon>> m_texts;
};

// Points a job's `slot` at the messages of the run under way for as long as
// it lives, so that the job's steps add to them.
class HeldMessagesBinding {
public:
    HeldMessagesBinding(HeldMessages*& slot, HeldMessages& held) : m_slot(slot) { m_slot = &held; }
    ~HeldMessagesBinding() { m_slot = nullptr; }
    HeldMessagesBinding(const HeldMessagesBinding&) = delete;
    HeldMessagesBinding& operator=(const HeldMessagesBinding&) = delete;

private:
    HeldMessages*& m_slot;
};

}  // namespace korvix
