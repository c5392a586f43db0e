# Ripples on a square pond, shown from above at a slant (see ripple.mat)
u
v
0.25*cos(3*sqrt(sqr(u)+sqr(v)))*exp(-sqr(u)-sqr(v))
-1.500000
1.500000
-1.500000
1.500000
40
80
