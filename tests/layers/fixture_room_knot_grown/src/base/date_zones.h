#pragma once
// Joins the knot: still one knot in the room, but with a member the list does not have.
