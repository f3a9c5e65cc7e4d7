print("second", select("#", ...))
