#include "combine/ItemList.h"

#include "app/Dialogs.h"
#include "app/DisplayText.h"
#include "app/EventPump.h"
#include "combine/CombineTestPrograms.h"
#include "combine/ItemEntry.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"

#include <exception>

namespace korvix::combine {

void FillItemList(const std::function<void(const QString& entry)>& addEntry)
{
    try {
        tsdb::Connection connection;
        connection.open(QString::fromLatin1(CombineTestPrograms::kReceivingSource));
        tsdb::RecordSet steps;
        steps.open(QStringLiteral("Select * from [Test_Step.DB]"), connection);
        if (steps.recordCount() <= 0)
            return;
        int counter = 0;
        for (; !steps.eof(); steps.moveNext()) {
            const tsdb::FieldValue name = steps.field(tsdb::TestStepColumns::kName);
            if (name.isNull())
                continue;  // an empty slot: not a step
            addEntry(FormatItemEntry(++counter, name.toText()));
            pumpEvents();
        }
    } catch (const tsdb::DataError& e) {
        showMessage(withPosition(e.description(), QStringLiteral("item"), 0));
    } catch (const std::exception& e) {
        showMessage(withPosition(QString::fromLocal8Bit(e.what()), QStringLiteral("item"), 0));
    }
}

}  // namespace korvix::combine
