#pragma once

// The small picture of an instrument model, shown beside its node in the Sensor window's tree
// and in the lists made from those nodes: a rounded body in the colour of its group (sensors,
// data loggers, radio units, unknown) with the mark of its kind (SensorTree::KindMark), never
// the model code, which beside a node would read as the instrument's address.

#include <QIcon>

namespace ModelPictures {

QIcon Picture(qint32 modelCode);

}  // namespace ModelPictures
