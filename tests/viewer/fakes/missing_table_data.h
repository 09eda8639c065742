// An attribute list whose statement the database rejects.
#pragma once

#include "viewer/database/db_attribute_data.h"

class Missing_Table_Data : public Pemtor::DBAttributeData
{
public:
    QString table() const override { return "NoSuchTable"; }
    QString idField() const override { return "Id"; }
    QString nameField() const override { return "Name"; }
    QString condition() const override { return "TRUE"; }
};
