/*
 * Turns the tree's root nodes into ticked batch rows and finds a row by address. Rows and images
 * are filled in step, so one index serves both.
 */
#include "sessions/BatchList.h"

#include "sensor/DomainCodes.h"
#include "sensorwindow/SensorTree.h"

namespace sessions {

BatchList ListFromTree(const SensorTree& tree)
{
    BatchList list;
    for (const SensorTreeNode& node : tree.roots()) {
        if (!node.key.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
            continue;
        // The model code follows the two letters of the image key; a key without a number gives 0.
        const int model = node.image.mid(2).toInt();
        if (Models::IsRadio(model))
            continue;
        if (Models::IsMulti(model) || Models::Is(model, Model::KXR)) {
            list.leftOut = true;
            continue;
        }
        BatchRow row;
        row.checked = true;
        row.text = node.text;
        row.address = SensorTree::KeyNumber(node.key);
        row.sessions = static_cast<int>(node.children.size());
        row.sessionsRead = !node.sessionsUnread;
        row.model = model;
        row.serial = node.serial;
        if (!node.children.empty()) {
            const SensorTreeNode& last = node.children.back();
            row.lastSession = last.text;
            // Stays 0, not known, without a record size. A head of 512 bytes and 1000 records of 4
            // bytes give 4512.
            if (node.recordBytes > 0)
                row.fileBytes = node.fileHeadBytes + node.recordBytes * SensorTree::RecordsOfTag(last.tag);
        }
        list.rows.push_back(row);
        list.images.push_back(node.image);
    }
    return list;
}

int RowOfAddress(const std::vector<BatchRow>& rows, int address)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].address == address)
            return static_cast<int>(i);
    return -1;
}

}  // namespace sessions
