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

}  // namespace korvix
