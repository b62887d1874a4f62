// SPDX-License-Identifier: MIT
// Texture transforms: a chain of objects that wrap one another through inner_transform.
//
// qel_transform_obj has no virtual destructor (the host shares its layout: vptr @0,
// inner_transform @8; 16 bytes). qel_transform_neutral has no effect of its own.
#pragma once

class qel_transform_obj {
public:
    qel_transform_obj* inner_transform;

    explicit qel_transform_obj(qel_transform_obj* inner) : inner_transform(inner) {}

    // Walks down the chain; the base does nothing else.
    virtual void apply();
};

class qel_transform_neutral : public qel_transform_obj {
public:
    explicit qel_transform_neutral(qel_transform_obj* inner) : qel_transform_obj(inner) {}
};
