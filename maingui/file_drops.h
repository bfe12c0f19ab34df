#pragma once
// Files dragged from a file manager onto the window: a ".txt" or ".docx" file onto the single
// page's or the detection page's input, files and folders onto the batch page.
// Drags that carry no local files keep the widgets' own behaviour.
class Myui;

// Called once while the window is built, after the form is set up.
void installFileDrops(Myui *window);
